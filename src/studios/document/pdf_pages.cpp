#include "studios/document/pdf_pages.h"

#include "studios/document/qpdf_headers.h"

#include <QFile>

#include <qpdf/Pipeline.hh>

#include <cerrno>
#include <list>
#include <system_error>
#include <unistd.h>

namespace cvn::studios {
namespace {

// The writer's bytes to an open file, each write checked: qpdf's own file
// output takes a failed flush at the end (a full disk) for success. qpdf
// finishes pipelines from destructors, so a failure is kept, not thrown, and
// every later byte is dropped.
class FileDescriptorPipeline : public Pipeline {
public:
    explicit FileDescriptorPipeline(int fd)
        : Pipeline("PDF file", nullptr)
        , fd_(fd)
    {
        buffer_.reserve(BUFFER_BYTES);
    }

    void write(unsigned char const* data, size_t length) override
    {
        if (error_ != 0)
            return;
        buffer_.append(reinterpret_cast<const char*>(data), length);
        if (buffer_.size() >= BUFFER_BYTES)
            flush();
    }

    void finish() override { flush(); }

    // The errno of the first write that failed, or 0.
    int error() const { return error_; }

private:
    static constexpr std::size_t BUFFER_BYTES = 1024 * 1024;

    void flush()
    {
        std::size_t sent = 0;
        while (error_ == 0 && sent < buffer_.size()) {
            const ssize_t written = ::write(fd_, buffer_.data() + sent, buffer_.size() - sent);
            if (written >= 0)
                sent += static_cast<std::size_t>(written);
            else if (errno != EINTR)
                error_ = errno;
        }
        buffer_.clear();
    }

    const int fd_;
    std::string buffer_;
    int error_ = 0;
};

}  // namespace

std::string pdf_number(double value)
{
    return QString::number(value, 'f', 4).toStdString();
}

void write_pdf_to(QPDF& pdf, int fd)
{
    FileDescriptorPipeline output(fd);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&output);
    writer.setStreamDataMode(qpdf_s_compress);
    writer.write();
    if (output.error() != 0)
        throw std::system_error(output.error(), std::generic_category(), "Cannot write the PDF");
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
    write_pdf_to(joined, fd);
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
