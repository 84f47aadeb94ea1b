// A source's fields, cut to the written pages and nested under one new field.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <set>

class QPDF;

namespace cvn::pdf {

// Prunes every field tree of the (parsed, in-memory) source to the widgets
// on the pages `written`, so a copied page carries no other page's fields or
// values, and puts the remaining top-level fields under a new field
// "doc_<source id>". Returns that field, or null when no field is left.
QPDFObjectHandle nest_written_fields(QPDF& pdf, const QString& source_id, const std::set<int>& written);

}  // namespace cvn::pdf
