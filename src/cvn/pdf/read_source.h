// Parsing a source's bytes, with the form repairs redone in memory.
#pragma once

#include "cvn/pdf/parsed_source.h"

namespace cvn::pdf {

// Parses `bytes` (shared, never modified), refuses encrypted documents and
// damaged page trees, and attaches truly orphaned widget trees to /Fields.
// Parser failures throw OperationError with the parser's text.
ParsedSource read_source(const QByteArray& bytes);

}  // namespace cvn::pdf
