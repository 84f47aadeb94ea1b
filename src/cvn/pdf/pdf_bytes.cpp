/*
 * Writes a qpdf document to memory and parses such bytes back, keeping them beside the parser that
 * reads them.
 */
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
    // Copies the data, since the writer's buffer may end with this function.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

OwnedPdf::OwnedPdf(const QByteArray& bytes) : bytes_(bytes), pdf_(std::make_unique<QPDF>())
{
    // Set before parsing, so that warnings raised while reading are silenced too.
    pdf_->setSuppressWarnings(true);
    // What is copied out of it takes its data along, so the layer may end first.
    pdf_->setImmediateCopyFrom(true);
    // The parser keeps this pointer, so `bytes_` must stay unmodified while `pdf_` lives.
    pdf_->processMemoryFile("output", bytes_.constData(), size_t(bytes_.size()));
}

OwnedPdf::OwnedPdf(OwnedPdf&&) noexcept = default;
OwnedPdf::~OwnedPdf() = default;

OwnedPdf parsed_own_bytes(const QByteArray& bytes)
{
    return OwnedPdf(bytes);
}

int page_count(QPDF& pdf)
{
    return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

}  // namespace cvn::pdf
