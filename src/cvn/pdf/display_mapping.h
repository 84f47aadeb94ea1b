// Between a page's PDF user space and its display space: the page as shown,
// rotated, origin top-left of the crop box, y downward, in points.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <QPointF>
#include <QSizeF>

namespace cvn::pdf {

QSizeF size(const Page& page);
QPointF to_display(const Page& page, QPointF user);
QPointF from_display(const Page& page, QPointF display);

// A display rectangle (corner, size) to an overlay's rect, and back.
Rect overlay_rect_from_display(const Page& page, const Rect& display);
Rect overlay_rect_to_display(const Page& page, const Rect& user);
// A display box to an erase region's box, and back.
Box region_from_display(const Page& page, const Box& display);
Box region_to_display(const Page& page, const Box& user);

}  // namespace cvn::pdf
