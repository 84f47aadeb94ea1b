/*
 * Defines the special members where QPDF is a complete type, which unique_ptr needs to delete it.
 */
#include "cvn/pdf/parsed_source.h"

#include <qpdf/QPDF.hh>

namespace cvn::pdf {

ParsedSource::ParsedSource() = default;
ParsedSource::ParsedSource(ParsedSource&&) noexcept = default;
ParsedSource& ParsedSource::operator=(ParsedSource&&) noexcept = default;
ParsedSource::~ParsedSource() = default;

}  // namespace cvn::pdf
