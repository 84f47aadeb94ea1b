#include "studios/document/text_preview.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/system_failure.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::studios {
namespace {

// The longest UTF-8 sequence: no character takes more bytes.
constexpr qsizetype MAX_BYTES_PER_CHARACTER = 4;

QByteArray read_start(const QString& path, qsizetype limit)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const platform::FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw platform::SystemFailure::on_path(errno, path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw platform::SystemFailure::on_path(errno, path);
    if (!S_ISREG(info.st_mode))
        throw platform::SystemFailure(EINVAL, QStringLiteral("Not a regular file: '%1'").arg(path));
    QByteArray bytes(limit, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, static_cast<size_t>(limit - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw platform::SystemFailure::on_path(errno, path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// The index in `text` just past its first `count` code points, or -1 when
// it holds no more than that.
qsizetype end_of_characters(const QString& text, qsizetype count)
{
    qsizetype index = 0;
    for (qsizetype seen = 0; index < text.size(); ++seen) {
        if (seen == count)
            return index;
        index += text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate() ? 2 : 1;
    }
    return -1;
}

}  // namespace

TextPreview read_text_preview(const QString& path, qsizetype characters)
{
    // One byte more than the shown characters can take tells whether more follows.
    const QByteArray bytes = read_start(path, characters * MAX_BYTES_PER_CHARACTER + 1);
    QString text = QStringDecoder(QStringDecoder::Utf8)(bytes);
    const qsizetype end = end_of_characters(text, characters);
    if (end < 0)
        return {text, false};
    text.truncate(end);
    return {text, true};
}

}  // namespace cvn::studios
