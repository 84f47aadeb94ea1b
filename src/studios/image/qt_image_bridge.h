// Pixels between Qt's images and the image library's, for the formats only
// Qt reads or writes and for showing a picture on screen.
#pragma once

#include <QImage>

#include <vips/vips8>

namespace cvn {

// An 8-bit sRGB copy of `image`, with an alpha band when it has one.
vips::VImage vips_from_qimage(const QImage& image);
// The computed pixels of `image` as an 8-bit RGB or RGBA Qt image.
QImage qimage_from_vips(const vips::VImage& image);

// The library's error text without its trailing line break.
QString library_message(const vips::VError& error);

}  // namespace cvn
