// Widgets turned into page content, for the preview and the raster input.
#pragma once

class QPDF;

namespace cvn::pdf {

// Draws every visible widget's current normal appearance onto its page
// through an XObject "/FolivoWidget<page>_<annotation>", then removes every
// widget annotation (hidden ones undrawn) and the form itself.
void flatten_preview_widgets(QPDF& pdf);

}  // namespace cvn::pdf
