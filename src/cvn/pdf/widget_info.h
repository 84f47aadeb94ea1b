// The description of one form widget as a page lists it.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace cvn::pdf {

class StoredKeyOrder;

// `order` is that of the widget's source, for the states in stored order.
WidgetInfo widget_info(QPDFObjectHandle widget, StoredKeyOrder& order);

// The text form of a field value: a string's text, a name with its slash.
QString value_text(QPDFObjectHandle value);

}  // namespace cvn::pdf
