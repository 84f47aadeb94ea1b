/*
 * Builds a PDF in which each page is a single picture. add_page lays the image over white,
 * compresses it row by row through Deflater and places it as an XObject filling the page; finish
 * adds the document information and the marker and returns the file's bytes. Pages appear in the
 * order of the add_page calls, so finish comes after the last one.
 */
#include "cvn/pdf/image_pdf.h"

#include "cvn/pdf/content_lines.h"
#include "cvn/pdf/marker.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <new>
#include <string>
#include <vector>

namespace cvn::pdf {
namespace {

// Page images are large and mostly plain; the fastest level still shrinks a
// white Letter page from 13 MB to about 60 KB, at half the default's time.
constexpr int IMAGE_COMPRESSION = Z_BEST_SPEED;

// Owns the compressor's state.
class Deflater {
public:
    Deflater()
    {
        if (deflateInit(&stream_, IMAGE_COMPRESSION) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream_); }
    // zlib's state points back to its z_stream, and two owners would both end it, so the object
    // must stay where it was built.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Feeds one piece of input and collects the output it yields. `last` must be true for the
    // final piece only, as Z_FINISH closes the stream.
    void write(const uchar* data, size_t size, bool last)
    {
        stream_.next_in = const_cast<uchar*>(data);
        stream_.avail_in = uInt(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream_.next_out = chunk_;
            stream_.avail_out = sizeof(chunk_);
            deflate(&stream_, flush);
            out_.append(reinterpret_cast<const char*>(chunk_), sizeof(chunk_) - stream_.avail_out);
        } while (stream_.avail_out == 0);
    }

    const std::string& out() const { return out_; }

private:
    z_stream stream_{};
    uchar chunk_[64 * 1024];
    std::string out_;
};

// The image over opaque white as compressed RGB rows: for premultiplied
// pixels that is each channel plus what the alpha leaves uncovered.
std::string rgb_over_white(const QImage& image)
{
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = premultiplied.width();
    std::vector<uchar> row(size_t(width) * 3);
    // The 64 KiB chunk is part of the object, so it lives on the heap and not on the stack.
    auto deflater = std::make_unique<Deflater>();
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // A premultiplied channel is at most its alpha, so the sum stays within 255. Red at
            // alpha 128 is stored as 128, 0, 0; with 127 uncovered it becomes 255, 127, 127.
            const int uncovered = 255 - qAlpha(pixels[x]);
            row[3 * x] = uchar(qRed(pixels[x]) + uncovered);
            row[3 * x + 1] = uchar(qGreen(pixels[x]) + uncovered);
            row[3 * x + 2] = uchar(qBlue(pixels[x]) + uncovered);
        }
        deflater->write(row.data(), row.size(), y + 1 == premultiplied.height());
    }
    return deflater->out();
}

}  // namespace

struct ImagePdf::Members {
    QPDF pdf;
};

ImagePdf::ImagePdf() : m_(std::make_unique<Members>())
{
    m_->pdf.emptyPDF();
}

// Defined below Members because destroying it needs the complete type.
ImagePdf::~ImagePdf() = default;

void ImagePdf::add_page(QSizeF size, const QImage& image)
{
    QPDF& pdf = m_->pdf;
    QPDFObjectHandle picture = QPDFObjectHandle::newStream(&pdf, rgb_over_white(image));
    // The stream data is already deflated, and /Filter says so. The whole dictionary is replaced
    // here, so /Width and /Height have to be set afterwards.
    picture.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                                                "/BitsPerComponent 8 /Filter /FlateDecode >>"));
    // Pixels, independent of the page size in points: a 1700 by 2200 image on a 612 by 792 page
    // shows at 200 dpi.
    picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(image.width()));
    picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(image.height()));

    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page >>");
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, size.width(), size.height()}));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary(
                                      {{"/XObject", QPDFObjectHandle::newDictionary({{"/Page", picture}})}}));
    // An image fills the unit square, so scaling by the page's width and height makes it cover the
    // page. The name after cm must match the key under /XObject.
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q " + pdf_number(size.width()) + " 0 0 " +
                                                                       pdf_number(size.height()) +
                                                                       " 0 0 cm /Page Do Q\n"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

QByteArray ImagePdf::finish()
{
    QPDF& pdf = m_->pdf;
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Redacted copy"));
    info.replaceKey("/Author", QPDFObjectHandle::newString(""));
    info.replaceKey("/Subject", QPDFObjectHandle::newString(""));
    pdf.getTrailer().replaceKey("/Info", info);
    set_marker(pdf);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The file's /ID is derived from its content, not from the time of writing.
    writer.setDeterministicID(true);
    // Affects streams that are not compressed yet, such as the short page contents.
    writer.setCompressStreams(true);
    // The images are compressed already; decoding them again would cost time only.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // The bytes are copied, so the result outlives the writer's buffer.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

}  // namespace cvn::pdf
