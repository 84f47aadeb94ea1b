/*
 * Opens an image file by its content and returns it upright with its format name.
 * open_source_image() asks libvips which loader fits; a loader in the table leads to
 * open_with_library(), anything else to Qt's reader. Both paths check the declared size before
 * decoding, and library errors are reworded in one place at the end.
 */
#include "studios/image/source_image.h"

#include "cvn/errors.h"
#include "studios/image/image_library.h"
#include "studios/image/image_limits.h"
#include "studios/image/qt_image_bridge.h"

#include <QFileInfo>
#include <QImageReader>

#include <array>
#include <cstring>

namespace cvn {

namespace {

using Loader = vips::VImage (*)(const char*, vips::VOption*);

// `loader` must match the class name that vips_foreign_find_load() returns, as that text is all
// library_format() compares.
struct LibraryFormat {
    const char* loader;
    const char* format;
    Loader load;
};

// The library's own loaders for the formats Pixory offers; any other file
// goes to Qt, whose readers cover the rest of Pixory's formats (BMP).
const std::array<LibraryFormat, 5> LIBRARY_FORMATS{{
    {"VipsForeignLoadJpegFile", "JPEG", &vips::VImage::jpegload},
    {"VipsForeignLoadPngFile", "PNG", &vips::VImage::pngload},
    {"VipsForeignLoadWebpFile", "WEBP", &vips::VImage::webpload},
    {"VipsForeignLoadTiffFile", "TIFF", &vips::VImage::tiffload},
    {"VipsForeignLoadNsgifFile", "GIF", &vips::VImage::gifload},
}};

constexpr int UPRIGHT = 1;

const LibraryFormat* library_format(const QByteArray& path)
{
    const char* loader = vips_foreign_find_load(path.constData());
    if (!loader) {
        // The failed search leaves its message in the library's error buffer, where it would turn
        // up in the text of a later error.
        vips_error_clear();
        return nullptr;
    }
    for (const LibraryFormat& format : LIBRARY_FORMATS) {
        if (std::strcmp(format.loader, loader) == 0)
            return &format;
    }
    return nullptr;
}

int orientation(const vips::VImage& image)
{
    // An image without the tag counts as upright.
    return image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : UPRIGHT;
}

SourceImage open_with_library(const QByteArray& path, const LibraryFormat& format, const QString& name)
{
    // A truncated file fails instead of being written with a grey remainder.
    const auto options = [](VipsAccess access) {
        return vips::VImage::option()->set("access", access)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    };
    // Loading reads only the header at this point, so the size check below comes before the costly
    // decoding.
    vips::VImage image = format.load(path.constData(), options(VIPS_ACCESS_SEQUENTIAL));
    check_source_size({image.width(), image.height()}, name);
    // Turning reads rows out of order, which a sequential read cannot.
    if (orientation(image) != UPRIGHT)
        image = format.load(path.constData(), options(VIPS_ACCESS_RANDOM)).autorot();
    return {image, QString::fromLatin1(format.format)};
}

SourceImage open_with_qt(const QString& path, const QString& name)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw ValueError(QStringLiteral("Unable to read “%1”: it is not an image Pixory can open.").arg(name));
    // A reader that cannot tell the size in advance returns an invalid one.
    if (const QSize declared = reader.size(); declared.isValid())
        check_source_size(declared, name);
    const QString format = QString::fromLatin1(reader.format()).toUpper();
    const QImage decoded = reader.read();
    if (decoded.isNull())
        throw OperationError(QStringLiteral("Unable to read “%1”: %2").arg(name, reader.errorString()));
    // The pixels are in memory by now, so the flag tells callers not to read the file again
    // through the library.
    return {vips_from_qimage(decoded), format, true};
}

}  // namespace

SourceImage open_source_image(const QString& path)
{
    // Must come before any other library call, including the loader search.
    ensure_image_library();
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A missing file passes this test; no loader is found for it, and open_with_qt() then refuses
    // it.
    if (info.exists() && !info.isFile())
        throw ValueError(QStringLiteral("Unable to read “%1”: it is not a regular file.").arg(name));
    const QByteArray encoded = QFile::encodeName(path);
    // Only library errors are translated here. The ValueError and OperationError thrown further
    // down already name the file and pass through.
    try {
        if (const LibraryFormat* format = library_format(encoded))
            return open_with_library(encoded, *format, name);
        return open_with_qt(path, name);
    } catch (const vips::VError& error) {
        throw OperationError(QStringLiteral("Unable to read “%1”: %2").arg(name, library_message(error)));
    }
}

}  // namespace cvn
