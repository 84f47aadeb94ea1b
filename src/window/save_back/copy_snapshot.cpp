/*
 * Opens a copy once and keeps the handle together with the signature it had then. copy_to() reads
 * through that handle and afterwards compares both the handle and the path with that first
 * signature, which tells a settled snapshot from one taken during a write or a replacement.
 */
#include "window/save_back/copy_snapshot.h"

#include "cvn/platform/file_chunk_copy.h"
#include "cvn/platform/system_failure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>

namespace cvn {

CopySnapshot::CopySnapshot(QString local, platform::FileDescriptor file, CopySignature opened)
    : local_(std::move(local))
    , file_(std::move(file))
    , opened_(opened)
{
}

std::optional<CopySnapshot> CopySnapshot::open(const QString& local)
{
    // O_NONBLOCK: a pipe put in the copy's place must not hold the open.
    platform::FileDescriptor file(::open(QFile::encodeName(local).constData(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    struct stat status {};
    // Tested on the open handle, so what is checked is the very file that will be read, whatever
    // happens to the path meanwhile.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return CopySnapshot(local, std::move(file), copy_signature_of(status));
}

bool CopySnapshot::copy_to(const QString& target, const std::function<void()>& between_blocks) const
{
    // O_EXCL makes an existing target a failure, so nothing is overwritten.
    platform::FileDescriptor out(
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        throw platform::SystemFailure::on_path(errno, target);
    // From the start, whatever was read of the handle before.
    if (::lseek(file_.get(), 0, SEEK_SET) != 0)
        throw platform::SystemFailure::on_path(errno, local_);
    platform::FileChunkCopier copier(file_.get(), out.get());
    for (;;) {
        const qint64 copied = copier.copy_next(std::size_t(BLOCK));
        // A negative count carries the errno value: -5 is reported as error 5.
        if (copied < 0)
            throw platform::SystemFailure::on_path(int(-copied), local_);
        if (copied == 0)
            break;
        between_blocks();
    }
    // Closed by hand because a write error may show up only at close, where a destructor could not
    // report it.
    if (const int failed = out.close())
        throw platform::SystemFailure::on_path(failed, target);
    // The handle unchanged, and still the file at the path.
    return handle_signature(file_.get()) == opened_ && copy_signature(local_) == opened_;
}

}  // namespace cvn
