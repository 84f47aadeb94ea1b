/*
 * Looks up a path with lstat and sorts the outcome into a status, an empty optional or an
 * exception.
 */
#include "cvn/platform/entry_status.h"

#include "cvn/platform/system_failure.h"

#include <QFile>

#include <cerrno>

namespace cvn::platform {

std::optional<struct stat> entry_status(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return info;
    if (errno == ENOENT || errno == ENOTDIR)
        return std::nullopt;
    throw SystemFailure::on_path(errno, path);
}

}  // namespace cvn::platform
