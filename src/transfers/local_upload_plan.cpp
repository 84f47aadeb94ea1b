/*
 * Walks a local folder depth first and records what uploading it would write. add_folder pushes
 * the folder's own marker and hands each entry to add_entry, which appends a file, goes back into
 * add_folder for a subfolder, or skips the entry. Skipped entries collect in the caller's
 * SkippedEntries and the walk goes on, while a system error throws and ends it. local_item_status
 * makes the same choice for a single path, before any walk.
 */
#include "transfers/local_upload_plan.h"

#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_details.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/text_name.h"
#include "storage/provider_path.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>

namespace cvn {

using platform::SystemFailure;

LocalTimes local_times_at(int folder_fd, const char* name, const QString& path, platform::TimeTextFormatter& formatter)
{
    const auto details = platform::read_file_details(folder_fd, name, platform::LinkMode::follow);
    if (!details)
        throw SystemFailure::on_path(ENOENT, path);
    const QString modified = formatter.text(details->modified);
    return {modified, details->created ? formatter.text(*details->created) : modified};
}

bool is_link_at(int folder_fd, const char* name)
{
    struct stat info {};
    return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

std::optional<struct stat> local_item_status(const QString& path, const QString& shown_from, SkippedEntries& skipped)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        // Saved first, because the lookup in is_link_at may overwrite errno. That second lookup
        // tells a link whose target is missing from an item that is itself gone: the first is
        // skipped, the second throws.
        const int error = errno;
        if ((error == ENOENT || error == ELOOP) && is_link_at(AT_FDCWD, native.constData())) {
            skipped.add(SkippedEntries::shown_below(shown_from, path), SkipReason::broken_link);
            return std::nullopt;
        }
        throw SystemFailure::on_path(error, path);
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        skipped.add(SkippedEntries::shown_below(shown_from, path), SkipReason::unsupported);
        return std::nullopt;
    }
    return info;
}

LocalUploadPlan::LocalUploadPlan(QString shown_from, SkippedEntries& skipped)
    : shown_from_(std::move(shown_from))
    , skipped_(skipped)
{
}

void LocalUploadPlan::add_folder(const QString& local_path, const QString& cloud_path,
                                 platform::DirectoryReader& folder, const LocalTimes& times)
{
    // A reader that failed to open is caught here; add_entry passes its new reader on without
    // testing it.
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), local_path);
    struct stat own {};
    if (::fstat(folder.fd(), &own) != 0)
        throw SystemFailure::on_path(errno, local_path);
    const FolderId id{own.st_dev, own.st_ino};
    // Held only while this folder's entries are walked. With top/b a link to top/a, both are
    // walked, since a has left the set by the time b is met or the reverse; top/a/back linking to
    // top is a loop, since top is still in it.
    entered_.insert(id);
    markers.push_back({local_path, cloud_path, times});
    platform::DirectoryReader::Entry entry{};
    while (folder.next(entry))
        add_entry(local_path, cloud_path, folder.fd(), entry.name);
    // The loop ends the same way on the last entry and on a read error. Without this test a
    // listing cut short would pass for a complete folder.
    if (folder.error() != 0)
        throw SystemFailure::on_path(folder.error(), local_path);
    entered_.erase(id);
}

qint64 LocalUploadPlan::total_bytes() const
{
    qint64 total = 0;
    for (const FileUpload& file : files)
        total += file.size;
    return total;
}

void LocalUploadPlan::add_entry(const QString& local_path, const QString& cloud_path, int folder_fd,
                                const char* raw_name)
{
    const std::optional<QString> name = platform::text_name(raw_name);
    // A name that is not text still gets a decoded path, used only to report the entry as skipped.
    const QString local_child = local_path + '/' + (name ? *name : QFile::decodeName(raw_name));
    if (!name) {
        skip(local_child, SkipReason::name_not_text);
        return;
    }
    struct stat info {};
    // Flags of 0 follow a link, so a linked folder or file is sorted below by what it leads to.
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
        add_folder(local_child, cloud_child, sub, local_times_at(folder_fd, raw_name, local_child, formatter_));
    } else if (S_ISREG(info.st_mode)) {
        files.push_back({local_child, cloud_child, local_times_at(folder_fd, raw_name, local_child, formatter_),
                         qint64(info.st_size)});
    } else {
        skip(local_child, SkipReason::unsupported);
    }
}

void LocalUploadPlan::skip(const QString& local_child, SkipReason reason)
{
    skipped_.add(SkippedEntries::shown_below(shown_from_, local_child), reason);
}

}  // namespace cvn
