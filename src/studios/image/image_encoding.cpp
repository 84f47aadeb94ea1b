/*
 * Encodes an image into a descriptor the caller owns, through libvips for the formats in its table
 * and through Qt's image plugins for the rest. check_writable() asks the same two sources as
 * write_image(), so a format can be refused before any output is started. Failures from either
 * path surface as an OperationError. _flatten_for_jpeg() is a separate step that write_image()
 * does not run itself.
 */
#include "studios/image/image_encoding.h"

#include "cvn/errors.h"
#include "studios/image/qt_image_bridge.h"

#include <QFile>
#include <QImageWriter>

#include <array>

namespace cvn {

namespace {

constexpr int PNG_COMPRESSION = 6;
constexpr double WHITE = 255;

struct LibraryWriter {
    const char* format;
    // Picks the encoder in write_to_target(); it does not name the output file.
    const char* suffix;
    // Whether the caller's quality is passed on; for the other formats it is ignored.
    bool quality;
};

// The library's writers; other formats are written by Qt where it can.
const std::array<LibraryWriter, 5> LIBRARY_WRITERS{{
    {"JPEG", ".jpg", true},
    {"PNG", ".png", false},
    {"WEBP", ".webp", true},
    {"TIFF", ".tif", false},
    {"GIF", ".gif", false},
}};

// The match is case-sensitive: "JPEG" is found, while "jpeg" returns null and is left to Qt.
const LibraryWriter* library_writer(const QString& format)
{
    for (const LibraryWriter& writer : LIBRARY_WRITERS) {
        if (format == QLatin1String(writer.format))
            return &writer;
    }
    return nullptr;
}

// Qt lists its formats in lower case, so "BMP" has to become "bmp" before it is compared.
QByteArray qt_format(const QString& format)
{
    return format.toLower().toLatin1();
}

bool qt_writes(const QString& format)
{
    return QImageWriter::supportedImageFormats().contains(qt_format(format));
}

void write_with_qt(const vips::VImage& image, const QString& format, int fd)
{
    QFile file;
    // DontCloseHandle keeps the QFile's destructor from closing the caller's descriptor.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw OperationError(file.errorString());
    QImageWriter writer(&file, qt_format(format));
    if (!writer.write(qimage_from_vips(image)))
        throw OperationError(writer.errorString());
    // QFile buffers its writes, so a full disk may show up only at this flush.
    if (!file.flush())
        throw OperationError(file.errorString());
}

bool is_8bit_rgb_or_grey(const vips::VImage& image)
{
    // Band count alone is not enough: an 8-bit Lab image also has three bands, but its values are
    // not RGB.
    return image.format() == VIPS_FORMAT_UCHAR && !image.has_alpha()
        && ((image.bands() == 3 && image.interpretation() == VIPS_INTERPRETATION_sRGB)
            || (image.bands() == 1 && image.interpretation() == VIPS_INTERPRETATION_B_W));
}

}  // namespace

void check_writable(const QString& format, const QString& name)
{
    if (!library_writer(format) && !qt_writes(format))
        throw ValueError(QStringLiteral("Unable to write “%1”: Pixory cannot write %2 images.").arg(name, format));
}

vips::VImage _flatten_for_jpeg(const vips::VImage& image)
{
    if (is_8bit_rgb_or_grey(image))
        return image;
    vips::VImage rgb = image.colourspace(VIPS_INTERPRETATION_sRGB);
    // Flattening follows the conversion so that the three background values match the three colour
    // bands, with 255 as white on the 8-bit scale.
    if (rgb.has_alpha())
        rgb = rgb.flatten(vips::VImage::option()->set("background", std::vector<double>{WHITE, WHITE, WHITE}));
    return rgb.cast(VIPS_FORMAT_UCHAR);
}

void write_image(const vips::VImage& image, const QString& format, int quality, int fd)
{
    const LibraryWriter* writer = library_writer(format);
    try {
        if (!writer) {
            write_with_qt(image, format, fd);
            return;
        }
        vips::VOption* options = vips::VImage::option();
        if (writer->quality)
            options->set("Q", quality);
        if (format == u"PNG")
            options->set("compression", PNG_COMPRESSION);
        image.write_to_target(writer->suffix, vips::VTarget::new_to_descriptor(fd), options);
    } catch (const vips::VError& error) {
        throw OperationError(library_message(error));
    }
}

}  // namespace cvn
