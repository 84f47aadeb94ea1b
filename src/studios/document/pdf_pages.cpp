#include "studios/document/pdf_pages.h"

#include "studios/document/qpdf_headers.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <list>
#include <system_error>
#include <unistd.h>

namespace cvn::studios {

std::string pdf_number(double value)
{
    return QString::number(value, 'f', 4).toStdString();
}

void write_joined_pdf(const QStringList& pieces, int fd)
{
    // Copied pages refer to their source documents until the output is written.
    std::list<QPDF> sources;
    QPDF joined;
    joined.emptyPDF();
    QPDFPageDocumentHelper joined_pages(joined);
    for (const QString& piece : pieces) {
        QPDF& source = sources.emplace_back();
        source.processFile(QFile::encodeName(piece).constData());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(source).getAllPages())
            joined_pages.addPage(page, false);
    }
    const int own_fd = ::dup(fd);
    FILE* file = own_fd < 0 ? nullptr : ::fdopen(own_fd, "wb");
    if (file == nullptr) {
        if (own_fd >= 0)
            ::close(own_fd);
        throw std::system_error(errno, std::generic_category(), "Cannot write the PDF");
    }
    QPDFWriter writer(joined);
    writer.setOutputFile("joined PDF", file, true);
    writer.setStreamDataMode(qpdf_s_compress);
    writer.write();
}

void resize_pages_keeping_top(const QString& path, QSizeF size)
{
    const QByteArray native = QFile::encodeName(path);
    QPDF pdf;
    pdf.processFile(native.constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        const double shift = size.height() - (box.ury - box.lly);
        page.addPageContents(
            QPDFObjectHandle::newStream(&pdf, "1 0 0 1 0 " + pdf_number(shift) + " cm\n"), true);
        page.getObjectHandle().replaceKey(
            "/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, size.width(), size.height())));
        page.getObjectHandle().removeKey("/CropBox");
    }
    // qpdf reads the input lazily: the result goes to memory before the file is replaced.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStreamDataMode(qpdf_s_compress);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qint64>(buffer->getSize()))
               != static_cast<qint64>(buffer->getSize()))
        throw std::runtime_error(file.errorString().toStdString());
}

}  // namespace cvn::studios
