/*
 * Copies one entry's type, size and times from a single statx call into a FileDetails.
 */
#include "cvn/platform/file_details.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace cvn::platform {

std::optional<FileDetails> read_file_details(int folder_fd, const char* name, LinkMode links)
{
    struct statx info {};
    const int flags = AT_STATX_SYNC_AS_STAT | (links == LinkMode::no_follow ? AT_SYMLINK_NOFOLLOW : 0);
    if (::statx(folder_fd, name, flags, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0)
        return std::nullopt;
    FileDetails details;
    details.is_dir = S_ISDIR(info.stx_mode);
    // Can be true only under no_follow; a followed link reports its target's mode.
    details.is_symlink = S_ISLNK(info.stx_mode);
    details.size = qint64(info.stx_size);
    details.modified = info.stx_mtime.tv_sec;
    // The bit is missing where no birth time was supplied, and `created` then stays empty instead
    // of reading as 1970.
    if (info.stx_mask & STATX_BTIME)
        details.created = info.stx_btime.tv_sec;
    return details;
}

}  // namespace cvn::platform
