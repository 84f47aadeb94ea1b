// Copies within the local disk: the size measure, and the shared tree copy
// with this job's cancel checks and byte progress.
#include "transfers/transfer_worker.h"

#include "cvn/platform/copy_tree.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/system_failure.h"
#include "transfers/transfer_cancelled.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace cvn {
namespace {

using platform::SystemFailure;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool is_link(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Adds the sizes of the files below the folder `path` (open in `folder`),
// links not followed. False as soon as a link to a folder is met: the job then
// reports no byte progress at all.
bool add_folder_size(const QString& path, platform::DirectoryReader& folder, qint64& total)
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
            if (!add_folder_size(child(), sub, total))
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
            total += S_ISREG(target.st_mode) ? qint64(target.st_size) : 0;
        } else if (S_ISREG(info.st_mode)) {
            total += qint64(info.st_size);
        }
    }
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), path);
    return true;
}

}  // namespace

qint64 TransferWorker::_local_transfer_size() const
{
    qint64 total = 0;
    for (const TransferItem& item : items_) {
        const QString source = source_local_->_full(source_path_of(item));
        struct stat info {};
        if (::stat(native(source).constData(), &info) != 0) {
            if (errno == ENOENT && is_link(source))
                continue;
            throw SystemFailure::on_path(errno, source);
        }
        if (!S_ISDIR(info.st_mode)) {
            total += S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
            continue;
        }
        platform::DirectoryReader folder(native(source), true);
        if (!add_folder_size(source, folder, total))
            return 0;
    }
    return total;
}

void TransferWorker::_copy_local_tree(const QString& source, const QString& target)
{
    platform::TreeCopyOptions options;
    options.chunk_bytes = LOCAL_COPY_CHUNK_SIZE;
    options.check_cancel = [this](platform::CopyCheckpoint point) {
        throw_if_cancelled(point == platform::CopyCheckpoint::inside_file ? TransferCancelled::INSIDE_LOCAL_FILE
                                                                          : TransferCancelled::BETWEEN_STEPS);
    };
    options.copied_bytes = [this](qint64 copied) {
        local_copied_bytes_ += copied;
        report_bytes();
    };
    options.skip_unsupported = [this, from = parent_of(source)](const QString& path) {
        skipped_.add(SkippedEntries::shown_below(from, path), SkipReason::unsupported);
    };
    platform::copy_tree(source, target, options);
}

void TransferWorker::report_bytes()
{
    const qint64 total = local_total_bytes_.load();
    if (total <= 0)
        return;
    if (last_byte_report_ && last_byte_report_->elapsed() < BYTE_REPORT_INTERVAL_MS && local_copied_bytes_ < total)
        return;
    if (!last_byte_report_)
        last_byte_report_.emplace();
    last_byte_report_->start();
    Q_EMIT bytes_progress(QStringLiteral("Copying local files"), local_copied_bytes_, total);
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
