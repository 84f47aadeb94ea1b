// Uploads from the local disk to the cloud: a file as one object, a folder as
// its folder markers first and then its files, each on a task group.
#include "transfers/transfer_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_details.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/task_group.h"
#include "cvn/platform/time_text_formatter.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"
#include "transfers/transfer_cancelled.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace cvn {
namespace {

using platform::SystemFailure;

struct LocalTimes {
    QString modified;
    QString created;
};

// The item's times as the cloud keeps them. Where the file system keeps no
// birth time, the modification time is the earliest one known.
LocalTimes times_of(const platform::FileDetails& details, platform::TimeTextFormatter& formatter)
{
    const QString modified = formatter.text(details.modified);
    return {modified, details.created ? formatter.text(*details.created) : modified};
}

LocalTimes times_at(int folder_fd, const char* name, const QString& path, platform::TimeTextFormatter& formatter)
{
    const auto details = platform::read_file_details(folder_fd, name, platform::LinkMode::follow);
    if (!details)
        throw SystemFailure::on_path(ENOENT, path);
    return times_of(*details, formatter);
}

struct FolderMarker {
    QString cloud_path;
    LocalTimes times;
};

struct FileUpload {
    QString local_path;
    QString cloud_path;
    LocalTimes times;
};

// What a folder upload writes, found by one walk that never follows a link
// to a folder (such a link is not entered and gives no marker).
class UploadPlan {
public:
    std::vector<FolderMarker> markers;
    std::vector<FileUpload> files;

    void add_folder(const QString& local_path, const QString& cloud_path, platform::DirectoryReader& folder,
                    const LocalTimes& times)
    {
        if (folder.error() != 0)
            throw SystemFailure::on_path(folder.error(), local_path);
        markers.push_back({cloud_path, times});
        platform::DirectoryReader::Entry entry{};
        while (folder.next(entry)) {
            const QString name = QFile::decodeName(entry.name);
            const QString local_child = local_path + '/' + name;
            const QString cloud_child = join_provider_path({cloud_path, name});
            struct stat info {};
            if (::fstatat(folder.fd(), entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                throw SystemFailure::on_path(errno, local_child);
            if (S_ISDIR(info.st_mode)) {
                platform::DirectoryReader sub(folder.fd(), entry.name, false);
                add_folder(local_child, cloud_child, sub, times_at(folder.fd(), entry.name, local_child, formatter_));
                continue;
            }
            if (S_ISLNK(info.st_mode) && ::fstatat(folder.fd(), entry.name, &info, 0) != 0)
                throw SystemFailure::on_path(errno, local_child);
            if (S_ISDIR(info.st_mode))
                continue;
            if (!S_ISREG(info.st_mode))
                throw SystemFailure::on_path(EOPNOTSUPP, local_child);  // pipes, sockets, devices
            files.push_back({local_child, cloud_child, times_at(folder.fd(), entry.name, local_child, formatter_)});
        }
        if (folder.error() != 0)
            throw SystemFailure::on_path(folder.error(), local_path);
    }

private:
    platform::TimeTextFormatter formatter_;
};

}  // namespace

void TransferWorker::_upload_local_tree(const QString& local_path, const QString& cloud_path)
{
    throw_if_cancelled(TransferCancelled::BETWEEN_STEPS);
    const QByteArray native = QFile::encodeName(local_path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        throw SystemFailure::on_path(errno, local_path);
    platform::TimeTextFormatter formatter;
    const LocalTimes times = times_at(AT_FDCWD, native.constData(), local_path, formatter);
    if (!S_ISDIR(info.st_mode)) {
        if (!S_ISREG(info.st_mode))
            throw SystemFailure::on_path(EOPNOTSUPP, local_path);
        target_->upload_file(local_path, cloud_path, times.modified, times.created, true, byte_context());
        tally_.file_done();
        return;
    }

    UploadPlan plan;
    platform::DirectoryReader top(native, true);
    plan.add_folder(local_path, cloud_path, top, times);

    // Markers are quick and few: a cancel does not stop them, so the folders
    // exist before any file.
    platform::TaskGroup markers(MARKER_THREADS);
    for (const FolderMarker& marker : plan.markers)
        markers.run([this, &marker] {
            target_->create_folder(marker.cloud_path, marker.times.modified, marker.times.created, true);
        });
    markers.wait();

    platform::TaskGroup files(FILE_THREADS, &cancel_flag());
    for (const FileUpload& file : plan.files)
        files.run([this, &file] {
            target_->upload_file(file.local_path, file.cloud_path, file.times.modified, file.times.created, true,
                                  byte_context());
            tally_.file_done();
        });
    files.wait();
    throw_if_cancelled(TransferCancelled::BETWEEN_STEPS);
}

}  // namespace cvn
