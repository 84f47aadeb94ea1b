// The image page of the conversion job, drawn with qpdf so that the page is
// exactly A4 and the image exactly at its computed size (QPdfWriter rounds
// page sizes to whole points).
#include "studios/document/document_conversion_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/system_failure.h"
#include "studios/document/jpeg_frame.h"
#include "studios/document/pdf_pages.h"
#include "studios/document/qpdf_headers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>

namespace cvn::studios {
namespace {

constexpr double IMAGE_MARGIN_POINTS = 36;

// The picture a page shows, as the PDF stores it.
struct PagePicture {
    std::string data;
    int width = 0;
    int height = 0;
    // The file's own JPEG stream, not pixels.
    bool dct = false;
    bool grey = false;
};

// The pixels as 8-bit RGB with any alpha dropped: a transparent pixel keeps
// the colour it stores. Only a premultiplied source has lost that colour.
std::string rgb_bytes(const QImage& image)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(straight.width()) * straight.height() * 3);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x) {
            bytes.push_back(static_cast<char>(qRed(line[x])));
            bytes.push_back(static_cast<char>(qGreen(line[x])));
            bytes.push_back(static_cast<char>(qBlue(line[x])));
        }
    }
    return bytes;
}

// A JPEG that needs no turning enters the PDF as it is stored: no decoding,
// no loss, and the size of the file; anything else as its upright pixels.
PagePicture page_picture(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw OperationError(QStringLiteral("Cannot read image %1: %2").arg(source, file.errorString()));
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (const std::optional<JpegFrame> frame = embeddable_jpeg_frame(bytes);
        frame && reader.format() == "jpeg" && reader.transformation() == QImageIOHandler::TransformationNone)
        return {bytes.toStdString(), frame->width, frame->height, true, frame->components == 1};
    const QImage image = reader.read();
    if (image.isNull())
        throw OperationError(QStringLiteral("Cannot read image %1: %2").arg(source, reader.errorString()));
    return {rgb_bytes(image), image.width(), image.height(), false, false};
}

}  // namespace

void DocumentConversionWorker::_image_to_pdf(const QString& source, const QString& destination)
{
    const PagePicture image = page_picture(source);
    const bool landscape = image.width > image.height;
    const double page_width = landscape ? A4_POINTS.height() : A4_POINTS.width();
    const double page_height = landscape ? A4_POINTS.width() : A4_POINTS.height();
    const double scale = std::min((page_width - 2 * IMAGE_MARGIN_POINTS) / image.width,
                                  (page_height - 2 * IMAGE_MARGIN_POINTS) / image.height);
    const double width = image.width * scale;
    const double height = image.height * scale;

    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle pixels = QPDFObjectHandle::newStream(&pdf, image.data);
    QPDFObjectHandle pixels_dict = pixels.getDict();
    pixels_dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    pixels_dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    pixels_dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(image.grey ? "/DeviceGray" : "/DeviceRGB"));
    pixels_dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    pixels_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    pixels_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    if (image.dct)
        pixels_dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle objects = QPDFObjectHandle::newDictionary();
    objects.replaceKey("/Im0", pixels);
    resources.replaceKey("/XObject", objects);
    const std::string content = "q " + pdf_number(width) + " 0 0 " + pdf_number(height) + ' '
                                + pdf_number((page_width - width) / 2) + ' ' + pdf_number((page_height - height) / 2)
                                + " cm /Im0 Do Q\n";

    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, page_width, page_height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);

    platform::FileDescriptor file(
        ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0)
        throw platform::SystemFailure::on_path(errno, destination);
    write_pdf_to(pdf, file.get());
    if (const int error = file.close(); error != 0)
        throw platform::SystemFailure::on_path(error, destination);
}

}  // namespace cvn::studios
