// A folder known by its device and inode: the same folder by whatever path
// (a bind mount, a start reached through a link) is the same id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace cvn {

struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;

    // The id of the folder open as `fd`; none when fstat fails.
    static std::optional<FolderId> of(int fd);
};

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const
    {
        return std::hash<std::uint64_t>()(id.index * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
};

}  // namespace cvn
