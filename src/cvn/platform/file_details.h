// The details of one folder entry that listings and searches show, read with
// one statx(2) call.
#pragma once

#include <QtGlobal>

#include <optional>

namespace cvn::platform {

struct FileDetails {
    bool is_dir = false;
    bool is_symlink = false;
    qint64 size = 0;
    std::optional<qint64> created;  // seconds since the epoch; none where the file system keeps no birth time
    qint64 modified = 0;            // seconds since the epoch
};

enum class LinkMode { follow, no_follow };

// The entry `name` of the folder open as `folder_fd` (AT_FDCWD for a path);
// none when it cannot be read (a dangling link when following, a vanished entry).
std::optional<FileDetails> read_file_details(int folder_fd, const char* name, LinkMode links);

}  // namespace cvn::platform
