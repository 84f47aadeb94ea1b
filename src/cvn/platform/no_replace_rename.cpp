/*
 * Moves files and folders without replacing what is at the destination, handing failures back as
 * errno values. The path version tries an atomic renameat2 and falls back to
 * link_rename_no_replace, which treats files and folders differently. The descriptor version
 * carries its own fallback, for files only.
 */
#include "cvn/platform/no_replace_rename.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::platform {

int rename_no_replace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // EINVAL also means "a folder into itself"; the fallback reports that again.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return link_rename_no_replace(from, to);
    return error;
}

int link_rename_no_replace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    // lstat describes a symlink itself, so a link to a folder takes the hard-link branch below,
    // not the folder one.
    if (::lstat(source.constData(), &info) != 0)
        return errno;

    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(target.constData(), 0700) != 0)
            return errno;
        // rename(2) replaces a folder only while it is empty, so content added after the mkdir
        // makes this fail instead of being lost.
        if (::rename(source.constData(), target.constData()) != 0) {
            // Saved first because the rmdir that follows may overwrite errno.
            const int error = errno;
            ::rmdir(target.constData());
            // Something was put into the reserved folder meanwhile.
            return error == ENOTEMPTY ? EEXIST : error;
        }
        return 0;
    }

    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    // For a moment the file has both names. If the old one cannot be removed, the new one is taken
    // back, so a failed move leaves the file where it was.
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

int rename_file_no_replace_at(int folder_fd, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(folder_fd, from.constData(), folder_fd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    // linkat without AT_SYMLINK_FOLLOW links a link itself, never its target.
    if (::linkat(folder_fd, from.constData(), folder_fd, to.constData(), 0) != 0)
        return errno;
    if (::unlinkat(folder_fd, from.constData(), 0) != 0) {
        const int unlink_error = errno;
        ::unlinkat(folder_fd, to.constData(), 0);
        return unlink_error;
    }
    return 0;
}

}  // namespace cvn::platform
