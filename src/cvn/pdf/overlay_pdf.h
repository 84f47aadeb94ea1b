// Drawing a page's overlays as a one-page PDF that lies over the page.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <QByteArray>
#include <QPointF>

namespace cvn::pdf {

// A one-page PDF whose point (0, 0) is the source page's user-space point
// `origin`: (0, 0), or the crop box's corner when it lies below or left of
// it, so overlays on a crop box with a negative origin are not clipped.
struct OverlayPage {
    QByteArray bytes;
    QPointF origin;
};

OverlayPage overlay_pdf(const Page& page, bool standard_fonts_only = false);

// The stroke of a check mark in rect (x, y, w, h): its three points in user
// space and its line width.
struct CheckStroke {
    QPointF points[3];
    double width;
};
CheckStroke check_stroke(const Rect& rect);

// The size a text overlay of height `h` is drawn at, in points.
double text_size(double h);

}  // namespace cvn::pdf
