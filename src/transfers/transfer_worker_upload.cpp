// Uploads from the local disk to the cloud: a file as one object, a folder as
// its folder markers first and then its files, each on a task group; what
// cannot be uploaded is left out and named at the end.
#include "transfers/transfer_worker.h"

#include "cvn/errors.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_details.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/task_group.h"
#include "cvn/platform/text_name.h"
#include "cvn/platform/time_text_formatter.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>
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

bool is_link_at(int folder_fd, const char* name)
{
    struct stat info {};
    return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// What a folder upload writes, found by one walk. Links are followed, to
// folders as to files, as the local copy follows them; what cannot be
// uploaded is left out and named: a broken link, a link back into a folder
// on the walk's path (following it would never end), a pipe, socket or
// device, and a name that is not text (no cloud key or path names it).
class UploadPlan {
public:
    std::vector<FolderMarker> markers;
    std::vector<FileUpload> files;

    // Left-out entries are named relative to the folder `shown_from`.
    UploadPlan(QString shown_from, SkippedEntries& skipped)
        : shown_from_(std::move(shown_from))
        , skipped_(skipped)
    {
    }

    void add_folder(const QString& local_path, const QString& cloud_path, platform::DirectoryReader& folder,
                    const LocalTimes& times)
    {
        if (folder.error() != 0)
            throw SystemFailure::on_path(folder.error(), local_path);
        struct stat own {};
        if (::fstat(folder.fd(), &own) != 0)
            throw SystemFailure::on_path(errno, local_path);
        const FolderId id{own.st_dev, own.st_ino};
        entered_.insert(id);
        markers.push_back({cloud_path, times});
        platform::DirectoryReader::Entry entry{};
        while (folder.next(entry))
            add_entry(local_path, cloud_path, folder.fd(), entry.name);
        if (folder.error() != 0)
            throw SystemFailure::on_path(folder.error(), local_path);
        entered_.erase(id);
    }

private:
    using FolderId = std::pair<dev_t, ino_t>;

    void add_entry(const QString& local_path, const QString& cloud_path, int folder_fd, const char* raw_name)
    {
        const std::optional<QString> name = platform::text_name(raw_name);
        const QString local_child = local_path + '/' + (name ? *name : QFile::decodeName(raw_name));
        if (!name) {
            skip(local_child, SkipReason::name_not_text);
            return;
        }
        struct stat info {};
        if (::fstatat(folder_fd, raw_name, &info, 0) != 0) {
            const int error = errno;
            if ((error == ENOENT || error == ELOOP) && is_link_at(folder_fd, raw_name)) {
                skip(local_child, SkipReason::broken_link);
                return;
            }
            throw SystemFailure::on_path(error, local_child);
        }
        const QString cloud_child = join_provider_path({cloud_path, *name});
        if (S_ISDIR(info.st_mode)) {
            if (entered_.count({info.st_dev, info.st_ino})) {
                skip(local_child, SkipReason::link_loop);
                return;
            }
            platform::DirectoryReader sub(folder_fd, raw_name, true);
            add_folder(local_child, cloud_child, sub, times_at(folder_fd, raw_name, local_child, formatter_));
        } else if (S_ISREG(info.st_mode)) {
            files.push_back({local_child, cloud_child, times_at(folder_fd, raw_name, local_child, formatter_)});
        } else {
            skip(local_child, SkipReason::unsupported);
        }
    }

    void skip(const QString& local_child, SkipReason reason)
    {
        skipped_.add(SkippedEntries::shown_below(shown_from_, local_child), reason);
    }

    const QString shown_from_;
    SkippedEntries& skipped_;
    std::set<FolderId> entered_;  // folders on the walk's path
    platform::TimeTextFormatter formatter_;
};

}  // namespace

void TransferWorker::_upload_local_tree(const QString& local_path, const QString& cloud_path)
{
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);
    const QByteArray native = QFile::encodeName(local_path);
    const QString from = parent_of(local_path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        const int error = errno;
        if ((error == ENOENT || error == ELOOP) && is_link_at(AT_FDCWD, native.constData())) {
            skipped_.add(SkippedEntries::shown_below(from, local_path), SkipReason::broken_link);
            return;
        }
        throw SystemFailure::on_path(error, local_path);
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        skipped_.add(SkippedEntries::shown_below(from, local_path), SkipReason::unsupported);
        return;
    }
    platform::TimeTextFormatter formatter;
    const LocalTimes times = times_at(AT_FDCWD, native.constData(), local_path, formatter);
    if (!S_ISDIR(info.st_mode)) {
        target_->upload_file(local_path, cloud_path, times.modified, times.created, true, byte_context());
        tally_.file_done();
        return;
    }

    UploadPlan plan(from, skipped_);
    platform::DirectoryReader top(native, true);
    plan.add_folder(local_path, cloud_path, top, times);

    // The folders exist before any file. A cancel stops the markers too: a
    // server that stopped answering would hold it otherwise.
    platform::TaskGroup markers(MARKER_THREADS, &cancel_flag());
    for (const FolderMarker& marker : plan.markers)
        markers.run([this, &marker] {
            target_->create_folder(marker.cloud_path, marker.times.modified, marker.times.created, true,
                                   OperationContext::watching(cancel_flag()));
        });
    markers.wait();
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);

    platform::TaskGroup files(FILE_THREADS, &cancel_flag());
    for (const FileUpload& file : plan.files)
        files.run([this, &file] {
            target_->upload_file(file.local_path, file.cloud_path, file.times.modified, file.times.created, true,
                                  byte_context());
            tally_.file_done();
        });
    files.wait();
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);
}

}  // namespace cvn
