#include "studios/pdf_edit/signature_image.h"

#include "cvn/errors.h"
#include "studios/image/image_limits.h"
#include "studios/pdf_edit/jpeg_end.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace cvn::studios {
namespace {

const QString SIGNATURE_READER = QStringLiteral("Folivo");

// Mapped, not read: the walk touches each byte once.
bool jpeg_whole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const uchar* bytes = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    return bytes && jpeg_reaches_end(QByteArrayView(bytes, file.size()));
}

}  // namespace

QByteArray signature_png(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A named pipe would hold the reader for good, a device feed it forever.
    if (!info.isFile())
        throw ValueError(QStringLiteral("Unable to read “%1”: it is not a regular file.").arg(name));
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw ValueError(QStringLiteral("Unable to read “%1”: it is not an image Folivo can open.").arg(name));
    // The declared size is checked before a pixel is decoded; a format that
    // declares none is still bounded by the reader's allocation limit.
    if (const QSize declared = reader.size(); declared.isValid())
        check_source_size(declared, name, SIGNATURE_READER);
    if (reader.format() == "jpeg" && !jpeg_whole(path))
        throw ValueError(QStringLiteral("Unable to read “%1”: the file is cut short.").arg(name));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw OperationError(QStringLiteral("Unable to read “%1”: %2").arg(name, reader.errorString()));
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.width() > MAX_SIGNATURE_IMAGE.width() || image.height() > MAX_SIGNATURE_IMAGE.height())
        image = image.scaled(MAX_SIGNATURE_IMAGE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw OperationError(QStringLiteral("Unable to read “%1”: it could not be encoded as PNG.").arg(name));
    return png;
}

}  // namespace cvn::studios
