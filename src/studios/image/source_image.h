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
};

// Throws a ValueError for a file that is no readable image or declares more
// than MAX_IMAGE_PIXELS, an OperationError with the library's message when
// reading fails.
SourceImage open_source_image(const QString& path);

}  // namespace cvn
