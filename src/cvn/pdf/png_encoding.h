// Page images as PNG, made for being decoded again at once.
#pragma once

#include <QByteArray>
#include <QImage>

namespace cvn::pdf {

// `image` (ARGB32) as an RGBA PNG with unfiltered rows and the fastest
// compression; empty when encoding fails. The image library's own writer
// searches every row filter at the default level, which took longer than
// all the rest of a raster save together.
QByteArray png_encoded(const QImage& image);

}  // namespace cvn::pdf
