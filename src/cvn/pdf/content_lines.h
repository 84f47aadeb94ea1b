// Pieces of page content the exports append.
#pragma once

#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>

class QPDF;

namespace cvn::pdf {

// A number in plain decimal notation, never an exponent: 1e-07 → "0", 2.5 → "2.5".
std::string pdf_number(double value);

// Wraps the page's former content in q … Q, so a transformation it leaves in
// place cannot shift what is drawn after it.
void isolate_former_content(QPDF& pdf, QPDFPageObjectHelper page);

// The page's /Resources /XObject dictionary, created when missing.
QPDFObjectHandle xobjects_of(QPDFPageObjectHelper page);

// `layer`'s only page as a form XObject of `pdf`; `layer` comes from
// parsed_own_bytes, so it may end before `pdf` is written.
QPDFObjectHandle copied_page_form(QPDF& pdf, QPDF& layer);

// Draws `layer`'s only page over `page`, its origin at `offset` in the page's
// user space.
void stamp_page(QPDF& pdf, QPDFPageObjectHelper page, QPDF& layer, double offset_x, double offset_y);

}  // namespace cvn::pdf
