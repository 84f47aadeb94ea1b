/*
 * Creates private folders and verifies existing ones. make_private_folder prepares the parents and
 * hands over to ensure_private_folder, which makes only the last component and then checks it
 * through one open descriptor.
 */
#include "cvn/platform/private_folder.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/system_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace cvn::platform {
namespace {

constexpr mode_t PRIVATE_MODE = 0700;

[[noreturn]] void refuse(int error_number, const QString& path)
{
    throw SystemFailure(error_number, QStringLiteral("Unsafe private folder: '") + path + '\'');
}

}  // namespace

void ensure_private_folder(const QString& path, uid_t owner)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is no failure yet: whatever holds the name, be it a folder, file or symlink, is
    // judged by the open and the checks below.
    if (::mkdir(native.constData(), PRIVATE_MODE) != 0 && errno != EEXIST)
        throw SystemFailure::on_path(errno, path);

    // Every check runs on the opened folder itself, so nothing can be swapped
    // in between the check and the use; O_NOFOLLOW refuses a symlink.
    const FileDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        refuse(errno, path);
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        refuse(errno, path);
    if (!S_ISDIR(info.st_mode))
        refuse(ENOTDIR, path);
    if (info.st_uid != owner)
        refuse(EPERM, path);
    // Looser reading is tightened further down, but shared writing is refused: 0755 becomes 0700,
    // while 0775 and 1777 end here.
    if ((info.st_mode & S_ISVTX) || (info.st_mode & (S_IWGRP | S_IWOTH)))
        refuse(EPERM, path);
    // The mask 07777 takes in the setuid and setgid bits, so 02700 also counts as different and is
    // reset.
    if ((info.st_mode & 07777) != PRIVATE_MODE && ::fchmod(folder.get(), PRIVATE_MODE) != 0)
        refuse(errno, path);
}

void make_private_folder(const QString& path, uid_t owner)
{
    // cleanPath drops a trailing slash; without that, "/a/b/" would give "/a/b" as its own parent
    // instead of "/a".
    const QString parent = QFileInfo(QDir::cleanPath(path)).path();
    if (const int error = make_folders(parent, PRIVATE_MODE); error != 0)
        throw SystemFailure::on_path(error, parent);
    ensure_private_folder(path, owner);
}

}  // namespace cvn::platform
