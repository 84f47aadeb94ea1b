// What uploading a local folder writes, found by one walk of it: the folder
// markers in the order met (every folder before those inside it) and the
// files. Links are followed, to folders as to files, as the local copy
// follows them; what cannot be uploaded is left out and named: a broken link,
// a link back into a folder on the walk's path (by device and inode: following
// it would never end), a pipe, socket or device (never opened), and a name
// that is not text (no cloud key or path names it).
#pragma once

#include "cvn/platform/time_text_formatter.h"
#include "transfers/skipped_entries.h"

#include <QString>

#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace cvn {

namespace platform {
class DirectoryReader;
}

// A local item's times as the cloud keeps them. Where the file system keeps
// no birth time, the modification time is the earliest one known.
struct LocalTimes {
    QString modified;
    QString created;
};

// The times of the entry `name` of the folder open as `folder_fd` (AT_FDCWD:
// a path), a link followed. Throws SystemFailure naming `path`.
LocalTimes local_times_at(int folder_fd, const char* name, const QString& path, platform::TimeTextFormatter& formatter);

// Whether the entry is a symbolic link (not followed).
bool is_link_at(int folder_fd, const char* name);

// The status of a chosen local item (a link followed), or none when it is
// left out (a broken link; a pipe, socket or device) and added to `skipped`,
// named relative to `shown_from`. Throws SystemFailure.
std::optional<struct stat> local_item_status(const QString& path, const QString& shown_from, SkippedEntries& skipped);

struct FolderMarker {
    QString local_path;
    QString cloud_path;
    LocalTimes times;
};

struct FileUpload {
    QString local_path;
    QString cloud_path;
    LocalTimes times;
    qint64 size = 0;  // when walked
};

class LocalUploadPlan {
public:
    std::vector<FolderMarker> markers;
    std::vector<FileUpload> files;

    // Left-out entries are named relative to the folder `shown_from`.
    LocalUploadPlan(QString shown_from, SkippedEntries& skipped);

    // Adds the folder open in `folder` (its marker first), and everything
    // below it. Throws SystemFailure.
    void add_folder(const QString& local_path, const QString& cloud_path, platform::DirectoryReader& folder,
                    const LocalTimes& times);

    qint64 total_bytes() const;

private:
    using FolderId = std::pair<dev_t, ino_t>;

    void add_entry(const QString& local_path, const QString& cloud_path, int folder_fd, const char* raw_name);
    void skip(const QString& local_child, SkipReason reason);

    const QString shown_from_;
    SkippedEntries& skipped_;
    std::set<FolderId> entered_;  // folders on the walk's path
    platform::TimeTextFormatter formatter_;
};

}  // namespace cvn
