// Objects of one document copied into another.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace cvn::pdf {

// `object` of another document as an object of `pdf`. The library copies
// only indirect objects (with all they reach); an inline one is copied by
// value here, its indirect parts through the library.
QPDFObjectHandle copied_into(QPDF& pdf, QPDFObjectHandle object);

}  // namespace cvn::pdf
