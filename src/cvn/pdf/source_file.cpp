#include "cvn/pdf/source_file.h"

#include "cvn/pdf/pdf_errors.h"
#include "cvn/pdf/source_limits.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/system_failure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::pdf {
namespace {

// What is read in one call.
constexpr qsizetype READ_CHUNK_BYTES = 1 << 20;

struct OpenSource {
    platform::FileDescriptor file;
    qint64 size = 0;
};

// Non-blocking, so that opening a pipe returns at once instead of waiting
// for a writer; the type is told from the open file itself, so nothing can
// be swapped in between the check and the read.
OpenSource open_source(const QString& path)
{
    OpenSource source;
    source.file = platform::FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.file.valid())
        throw platform::SystemFailure::on_path(errno, path);
    struct stat status {};
    if (::fstat(source.file.get(), &status) != 0)
        throw platform::SystemFailure::on_path(errno, path);
    if (!S_ISREG(status.st_mode))
        throw ValueError(texts::NOT_A_FILE);
    if (status.st_size > MAX_SOURCE_BYTES)
        throw ValueError(texts::TOO_LARGE);
    source.size = status.st_size;
    return source;
}

}  // namespace

QByteArray read_source_file(const QString& path)
{
    OpenSource source = open_source(path);
    QByteArray bytes;
    // Room for the end-of-file read too, so a file of the size stat gave is never moved.
    bytes.reserve(source.size + READ_CHUNK_BYTES);
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + READ_CHUNK_BYTES);
        const ssize_t got = ::read(source.file.get(), bytes.data() + at, size_t(READ_CHUNK_BYTES));
        if (got < 0) {
            const int error = errno;
            bytes.resize(at);
            if (error == EINTR)
                continue;
            throw platform::SystemFailure::on_path(error, path);
        }
        bytes.resize(at + got);
        if (got == 0)
            return bytes;
        if (bytes.size() > MAX_SOURCE_BYTES)
            throw ValueError(texts::TOO_LARGE);
    }
}

void check_source_file(const QString& path)
{
    open_source(path);
}

}  // namespace cvn::pdf
