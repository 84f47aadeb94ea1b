// What a JPEG file's frame header says, read without decoding any pixel, so
// that a photo that needs no turning can enter a PDF as the file it is.
#pragma once

#include <QByteArray>

#include <optional>

namespace cvn::studios {

struct JpegFrame {
    int width = 0;
    int height = 0;
    // 1 (grey) or 3 (colour).
    int components = 0;
};

// The frame of `bytes` when every PDF reader can show it as stored: a
// Huffman-coded baseline, extended or progressive frame of 8-bit samples
// with one or three components and a size of its own. Nothing otherwise
// (arithmetic or lossless coding, CMYK, 12-bit samples, a damaged header),
// and for anything that is no JPEG.
std::optional<JpegFrame> embeddable_jpeg_frame(const QByteArray& bytes);

}  // namespace cvn::studios
