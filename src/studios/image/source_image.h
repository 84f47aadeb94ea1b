// Opening a source image for Pixory: its declared size is checked before any
// pixel is decoded, and it is turned upright by its orientation tag.
#pragma once

#include <QSize>
#include <QString>

#include <vips/vips8>

namespace cvn {

struct SourceImage {
    // Upright; pixels are decoded when first used, except for the formats
    // only Qt reads, which are decoded here.
    vips::VImage image;
    // The format the content was recognised as ("JPEG", "PNG", "WEBP",
    // "TIFF", "GIF", or Qt's name of it in capitals, "BMP").
    QString format;
    // Whether the pixels are already in memory (read by Qt); otherwise the
    // library reads them from the file when they are first used.
    bool decoded = false;
};

// Throws a ValueError for anything but a regular file (a named pipe would
// block the reader for good), a file that is no readable image or one that
// declares more than MAX_IMAGE_PIXELS, an OperationError with the library's message when
// reading fails.
SourceImage open_source_image(const QString& path);

}  // namespace cvn
