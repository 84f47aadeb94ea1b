// A widget's chain of fields up its /Parent links.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <vector>

namespace cvn::pdf {

// An annotation dictionary whose /Subtype is /Widget.
bool is_widget(QPDFObjectHandle annotation);

// The object itself, its parent, grandparent, …: ends at the first object
// already in the chain (a /Parent loop) or after MAX_FIELD_DEPTH steps.
std::vector<QPDFObjectHandle> field_chain(QPDFObjectHandle object);

// The /T of a field as text, empty when it has none.
QString partial_name(QPDFObjectHandle field);

// The value of `key` from the first object of the chain that holds it.
QPDFObjectHandle inherited(std::vector<QPDFObjectHandle> chain, const char* key);

}  // namespace cvn::pdf
