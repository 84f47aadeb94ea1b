// The description of one form widget as a page lists it.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace cvn::pdf {

WidgetInfo widget_info(QPDFObjectHandle widget);

// The text form of a field value: a string's text, a name with its slash.
QString value_text(QPDFObjectHandle value);

}  // namespace cvn::pdf
