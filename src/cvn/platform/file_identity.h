// Whether a local file is still the one that was opened: the identity a
// stat gives (device, inode, size, modification time in nanoseconds). An
// editor's atomic save renames a new file over the path, which changes the
// inode even when size and time match.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace cvn::platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity _file_identity(const struct stat& status);
// fstat(2) of an open handle; none when it fails.
std::optional<FileIdentity> handle_identity(int fd);
// stat(2) of the path (a link followed) equals `identity`; false when the
// path cannot be examined.
bool _file_still_matches(const QString& path, const FileIdentity& identity);

}  // namespace cvn::platform
