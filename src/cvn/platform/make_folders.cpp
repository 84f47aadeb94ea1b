/*
 * Tries the deepest folder first and recurses to the parent only on ENOENT, then tries again. With
 * only /a present, /a/b/c fails, /a/b is made, and the second attempt makes /a/b/c.
 */
#include "cvn/platform/make_folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace cvn::platform {

int make_folders(const QString& path, mode_t mode)
{
    // Drops a trailing slash, which would otherwise make the cut at the last slash yield the same
    // folder instead of its parent.
    const QString clean = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), mode) == 0)
        return 0;
    const int error = errno;
    if (error == EEXIST) {
        struct stat info {};
        return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : EEXIST;
    }
    if (error != ENOENT)
        return error;
    const qsizetype slash = clean.lastIndexOf('/');
    // No parent is left to make: the path is a single relative name or sits directly under the
    // root.
    if (slash <= 0)
        return error;
    if (const int parent = make_folders(clean.left(slash), mode); parent != 0)
        return parent;
    if (::mkdir(native.constData(), mode) == 0)
        return 0;
    // Another process may have made it meanwhile.
    return errno == EEXIST ? make_folders(clean, mode) : errno;
}

}  // namespace cvn::platform
