#include "cvn/pdf/png_encoding.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace cvn::pdf {
namespace {

void append(png_structp png, png_bytep data, size_t size)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(size));
}

void no_flush(png_structp) {}

// Failures end in a return of false and warnings are not shown: the program
// writes no log.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// The library reports failures by a long jump back here; nothing between
// setjmp and the jump owns a resource that needs its destructor.
bool write_png(png_structp png, png_infop info, const QImage& image, QByteArray* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, append, no_flush);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    // ARGB32 holds each pixel as one 32-bit value: B, G, R, A in memory here.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        png_set_bgr(png);
    else
        png_set_swap_alpha(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    return true;
}

}  // namespace

QByteArray png_encoded(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QByteArray bytes;
    const bool written = info && !argb.isNull() && write_png(png, info, argb, &bytes);
    png_destroy_write_struct(&png, &info);
    return written ? bytes : QByteArray();
}

}  // namespace cvn::pdf
