#include "cvn/pdf/image_pdf.h"

#include "cvn/pdf/content_lines.h"
#include "cvn/pdf/marker.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace cvn::pdf {

struct ImagePdf::Members {
    QPDF pdf;
};

ImagePdf::ImagePdf() : m_(std::make_unique<Members>())
{
    m_->pdf.emptyPDF();
}

ImagePdf::~ImagePdf() = default;

void ImagePdf::add_page(QSizeF size, const QImage& image)
{
    QPDF& pdf = m_->pdf;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Pl_Buffer compressed("page image");
    Pl_Flate flate("page image flate", &compressed, Pl_Flate::a_deflate);
    for (int y = 0; y < rgb.height(); ++y)
        flate.write(rgb.constScanLine(y), size_t(rgb.width()) * 3);
    flate.finish();
    const auto data = compressed.getBufferSharedPointer();
    QPDFObjectHandle picture = QPDFObjectHandle::newStream(
        &pdf, std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
    picture.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                                                "/BitsPerComponent 8 /Filter /FlateDecode >>"));
    picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(rgb.width()));
    picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(rgb.height()));

    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page >>");
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, size.width(), size.height()}));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary(
                                      {{"/XObject", QPDFObjectHandle::newDictionary({{"/Page", picture}})}}));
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
    writer.setDeterministicID(true);
    writer.setCompressStreams(true);
    // The images are compressed already; decoding them again would cost time only.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

}  // namespace cvn::pdf
