/*
 * Identifies a folder through its open descriptor, so renaming it meanwhile does not change the
 * answer.
 */
#include "storage/local/private/folder_id.h"

#include <sys/stat.h>

namespace cvn {

std::optional<FolderId> FolderId::of(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FolderId{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

}  // namespace cvn
