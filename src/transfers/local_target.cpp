/*
 * Puts a folder or a finished file on the local disk and words the failures for the user. Both
 * entry points make the missing parent folders first, then claim the target's name with a step
 * that fails if it is taken, so no separate existence check can go stale in between. Publishing
 * renames when the staged file and the target's folder share a device, and otherwise copies chunk
 * by chunk into a part file that is then committed. System errors reach the caller as
 * CloudWriteError.
 */
#include "transfers/local_target.h"

#include "cvn/platform/file_chunk_copy.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/platform/process_umask.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/local_write_failure.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace cvn {
namespace {

constexpr std::size_t PUBLISH_CHUNK_BYTES = 4194304;  // 4 MiB between cancel checks
// chmod and fchmod ignore the umask, so this mode is masked by hand: under umask 022, 0666 becomes
// 0644. mkdir applies the umask itself, so NEW_FOLDER_MODE is passed as it stands.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t NEW_FOLDER_MODE = 0777;

[[noreturn]] void fail_with(int error_number)
{
    throw CloudWriteError(local_target_failure_message(error_number));
}

void make_parent_folders(const QString& target)
{
    if (const int error = platform::make_folders(QFileInfo(target).path()); error != 0)
        fail_with(error);
}

dev_t device_of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        fail_with(errno);
    return info.st_dev;
}

void copy_into_part_file(const QString& staged, const QString& target, const std::function<void()>& check_cancel)
{
    const platform::FileDescriptor source(::open(QFile::encodeName(staged).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.valid())
        fail_with(errno);
    try {
        platform::StagedFile part(target);
        // Named for the next start while it exists; forgotten after it is gone.
        const platform::InFlightRecord journal(
            QJsonObject{{"kind", platform::IN_FLIGHT_PART_FILE}, {"path", part.path()}});
        platform::FileChunkCopier copier(source.get(), part.fd());
        for (;;) {
            check_cancel();
            const qint64 copied = copier.copy_next(PUBLISH_CHUNK_BYTES);
            // An error comes back as a negated errno: -ENOSPC is turned into ENOSPC and so into
            // the message for a full disk. Zero means the end of the file.
            if (copied < 0)
                fail_with(int(-copied));
            if (copied == 0)
                break;
        }
        // The last point where a cancel still leaves nothing under the target's name.
        check_cancel();
        // Set before the commit, so the file does not appear under its final name with the part
        // file's mode.
        if (::fchmod(part.fd(), NEW_FILE_MODE & ~platform::process_umask()) != 0)
            fail_with(errno);
        part.commit_no_replace();
    } catch (const platform::SystemFailure& failure) {
        fail_with(failure.error_number());
    }
}

}  // namespace

QString local_target_failure_message(int error_number)
{
    switch (error_number) {
    case EROFS:
        return QString::fromUtf8(LOCAL_DESTINATION_READ_ONLY);
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return QString::fromUtf8(platform::LOCAL_DESTINATION_NOT_WRITABLE);
    case ENOSPC:
    case EDQUOT:
        return QString::fromUtf8(LOCAL_DESTINATION_FULL);
    case EEXIST:
        return QString::fromUtf8(DESTINATION_ALREADY_EXISTS);
    default:
        return QStringLiteral("Could not write to the local destination. Check the folder and available space, or "
                              "choose another writable folder.");
    }
}

void create_local_folder(const QString& target)
{
    make_parent_folders(target);
    if (::mkdir(QFile::encodeName(target).constData(), NEW_FOLDER_MODE) != 0)
        fail_with(errno);
}

void publish_local_file(const QString& staged, const QString& target, const std::function<void()>& check_cancel)
{
    make_parent_folders(target);
    // The target itself does not exist yet, so its folder is asked instead, which is why the
    // parents have to be made first.
    if (device_of(staged) != device_of(QFileInfo(target).path())) {
        copy_into_part_file(staged, target, check_cancel);
        return;
    }
    check_cancel();
    // The staged file is private until it is published.
    if (::chmod(QFile::encodeName(staged).constData(), NEW_FILE_MODE & ~platform::process_umask()) != 0)
        fail_with(errno);
    if (const int error = platform::rename_no_replace(staged, target); error != 0)
        fail_with(error);
}

}  // namespace cvn
