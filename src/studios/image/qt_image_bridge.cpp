/*
 * Converts pictures between Qt and libvips by way of packed 8-bit buffers. Both directions copy
 * the pixels, so a result does not depend on the buffer it was made from.
 */
#include "studios/image/qt_image_bridge.h"

#include <memory>

namespace cvn {

namespace {

constexpr int RGBA_BANDS = 4;
constexpr int RGB_BANDS = 3;

}  // namespace

vips::VImage vips_from_qimage(const QImage& image)
{
    const bool alpha = image.hasAlphaChannel();
    // Four bytes a pixel: Qt's lines are then packed, as the library expects.
    const QImage packed = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    VipsImage* copied = vips_image_new_from_memory_copy(packed.constBits(), size_t(packed.sizeInBytes()),
                                                        packed.width(), packed.height(), RGBA_BANDS,
                                                        VIPS_FORMAT_UCHAR);
    if (!copied)
        throw vips::VError();
    vips::VImage result(copied);
    // Format_RGBX8888 carries a filler byte as its fourth band, which would otherwise pass for
    // alpha.
    if (!alpha)
        result = result.extract_band(0, vips::VImage::option()->set("n", RGB_BANDS));
    // An image made from bare memory does not say what its bands mean, so they are marked as sRGB.
    return result.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QImage qimage_from_vips(const vips::VImage& image)
{
    vips::VImage rgb = image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
    const bool alpha = rgb.has_alpha();
    // Drops any bands beyond colour and alpha, so the buffer matches the Qt format chosen below.
    rgb = rgb.extract_band(0, vips::VImage::option()->set("n", alpha ? RGBA_BANDS : RGB_BANDS));
    size_t size = 0;
    const std::unique_ptr<void, decltype(&g_free)> pixels(rgb.write_to_memory(&size), &g_free);
    // Rows are written without padding, while Qt would assume multiples of four bytes: 5 RGB
    // pixels take 15 bytes, not 16.
    const int bytes_per_line = rgb.width() * rgb.bands();
    const QImage wrapped(static_cast<const uchar*>(pixels.get()), rgb.width(), rgb.height(), bytes_per_line,
                         alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // `wrapped` only points into `pixels`, which is freed on return.
    return wrapped.copy();
}

QString library_message(const vips::VError& error)
{
    return QString::fromUtf8(error.what()).trimmed();
}

}  // namespace cvn
