// Writing an image in one of the formats Pixory can produce.
#pragma once

#include <QString>

#include <vips/vips8>

namespace cvn {

// Throws a ValueError naming `name` when there is no writer for `format`.
void check_writable(const QString& format, const QString& name);

// `image` as 8-bit RGB or greyscale: anything else (alpha, CMYK, 16-bit…)
// is put onto a white RGB canvas, through its alpha when it has one.
vips::VImage _flatten_for_jpeg(const vips::VImage& image);

// Encodes `image` as `format` into the open file `fd`, which stays open:
// JPEG and WebP at `quality` (1 to 100), PNG at compression level 6, others
// with the writer's defaults. Throws an OperationError with the library's or
// system's message.
void write_image(const vips::VImage& image, const QString& format, int quality, int fd);

}  // namespace cvn
