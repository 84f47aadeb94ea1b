// Copies within the local disk: the size measure (an upload's too), and the
// shared tree copy with this job's cancel checks and byte progress, the files
// of each folder a few at a time.
#include "transfers/transfer_worker.h"

#include "cvn/platform/copy_tree.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/system_failure.h"
#include "cvn/provider_paths.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

namespace cvn {
namespace {

using platform::SystemFailure;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// One file thread fewer than the processors this job may run on, up to the
// pool's size: the walk takes one, and on two processors a second thread
// only takes turns with the copy it would speed up.
int local_file_threads()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(processors - 1, 1, int(TransferWorker::FILE_THREADS));
}

bool is_link(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Adds the files below the folder `path` (open in `folder`) and their sizes,
// links not followed. False as soon as a link to a folder is met: the job then
// reports no byte progress at all.
bool add_folder_size(const QString& path, platform::DirectoryReader& folder, qint64& files, qint64& total)
{
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    platform::DirectoryReader::Entry entry{};
    // Named only for a folder to enter or a failure: most entries are files.
    const auto child = [&] { return path + '/' + QFile::decodeName(entry.name); };
    while (folder.next(entry)) {
        struct stat info {};
        if (::fstatat(folder.fd(), entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            throw SystemFailure::on_path(error, child());
        }
        if (S_ISDIR(info.st_mode)) {
            platform::DirectoryReader sub(folder.fd(), entry.name, false);
            if (!add_folder_size(child(), sub, files, total))
                return false;
        } else if (S_ISLNK(info.st_mode)) {
            struct stat target {};
            if (::fstatat(folder.fd(), entry.name, &target, 0) != 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue;  // a dangling link is copied as a link, without content
                throw SystemFailure::on_path(error, child());
            }
            if (S_ISDIR(target.st_mode))
                return false;
            if (S_ISREG(target.st_mode)) {
                ++files;
                total += qint64(target.st_size);
            }
        } else if (S_ISREG(info.st_mode)) {
            ++files;
            total += qint64(info.st_size);
        }
    }
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    return true;
}

}  // namespace

TransferWorker::LocalMeasure TransferWorker::_local_transfer_size() const
{
    LocalMeasure whole;
    for (const TransferItem& item : items_) {
        // Left out when it comes: a "." or ".." would measure its folder or the parent.
        if (!safe_path_steps(item.name))
            continue;
        const QString source = source_local_->_full(source_path_of(item));
        struct stat info {};
        if (::stat(native(source).constData(), &info) != 0) {
            if (errno == ENOENT && is_link(source))
                continue;
            throw SystemFailure::on_path(errno, source);
        }
        if (!S_ISDIR(info.st_mode)) {
            if (S_ISREG(info.st_mode)) {
                ++whole.files;
                whole.bytes += qint64(info.st_size);
            }
            continue;
        }
        platform::DirectoryReader folder(native(source), true);
        if (!add_folder_size(source, folder, whole.files, whole.bytes))
            return {};
    }
    return whole;
}

void TransferWorker::_copy_local_tree(const QString& source, const QString& target)
{
    platform::TreeCopyOptions options;
    options.chunk_bytes = LOCAL_COPY_CHUNK_SIZE;
    options.file_threads = local_file_threads();
    options.check_cancel = [this](platform::CopyCheckpoint point) {
        throw_if_cancelled(point == platform::CopyCheckpoint::inside_file ? CANCELLED_INSIDE_LOCAL_FILE
                                                                          : CANCELLED_BETWEEN_STEPS);
    };
    options.copied_bytes = [this](qint64 copied) { tally_.add_bytes(copied); };
    options.skip_unsupported = [this, from = parent_of(source)](const QString& path) {
        skipped_.add(SkippedEntries::shown_below(from, path), SkipReason::unsupported);
    };
    platform::copy_tree(source, target, options);
}

QString TransferWorker::parent_of(const QString& absolute)
{
    const qsizetype slash = absolute.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

void TransferWorker::make_local_folders(const QString& absolute)
{
    if (const int error = platform::make_folders(absolute); error != 0)
        throw SystemFailure::on_path(error, absolute);
}

void TransferWorker::flush_local_copy(const QString& target)
{
    platform::flush_copy(target);
}

}  // namespace cvn
