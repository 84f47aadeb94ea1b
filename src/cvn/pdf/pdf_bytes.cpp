#include "cvn/pdf/pdf_bytes.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace cvn::pdf {

QByteArray written_bytes(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDeterministicID(true);
    writer.setCompressStreams(true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

std::unique_ptr<QPDF> parsed_own_bytes(const QByteArray& bytes)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    // What is copied out of it takes its data along, so the layer may end first.
    pdf->setImmediateCopyFrom(true);
    pdf->processMemoryFile("output", bytes.constData(), size_t(bytes.size()));
    return pdf;
}

int page_count(QPDF& pdf)
{
    return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

}  // namespace cvn::pdf
