/*
 * Reduces a stat result to a comparable identity, so that one taken from an open handle can later
 * be held against whatever the path names now.
 */
#include "cvn/platform/file_identity.h"

#include <QFile>

namespace cvn::platform {

FileIdentity _file_identity(const struct stat& status)
{
    constexpr std::int64_t NS_PER_SECOND = 1000000000;
    // Seconds and nanoseconds merge into one count: 2 s and 5 ns give 2000000005.
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::int64_t(status.st_size),
            std::int64_t(status.st_mtim.tv_sec) * NS_PER_SECOND + status.st_mtim.tv_nsec};
}

std::optional<FileIdentity> handle_identity(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return _file_identity(status);
}

bool _file_still_matches(const QString& path, const FileIdentity& identity)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return _file_identity(status) == identity;
}

}  // namespace cvn::platform
