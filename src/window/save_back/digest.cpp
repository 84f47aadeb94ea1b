/*
 * Hashes a file through one reused buffer, so memory use does not grow with the file.
 */
#include "window/save_back/digest.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/system_failure.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cvn {

QString digest(const QString& path, const std::function<void()>& between_blocks)
{
    const platform::FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        throw platform::SystemFailure::on_path(errno, path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(DIGEST_BLOCK, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(file.get(), block.data(), std::size_t(block.size()));
        if (got < 0) {
            // A signal interrupted the read before any data came; the same read is tried again.
            if (errno == EINTR)
                continue;
            throw platform::SystemFailure::on_path(errno, path);
        }
        if (got == 0)
            break;
        // Only the bytes just read count: 1500000 bytes may come as 1048576 and then 451424,
        // leaving old data behind them in the buffer.
        hash.addData(QByteArrayView(block.constData(), got));
        if (between_blocks)
            between_blocks();
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace cvn
