// Copying a file's content one chunk at a time, in the kernel where it can, so
// that a large copy runs at the speed of `cp` while its caller reports
// progress and checks for a cancel between chunks.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace cvn::platform {

class FileChunkCopier {
public:
    // Both descriptors stay the caller's; copying starts at their current offsets.
    FileChunkCopier(int source, int target) : source_(source), target_(target) {}

    // Copies the next chunk of at most `length` bytes with copy_file_range(2),
    // or with read and write where the kernel cannot copy between these two
    // files. Returns the bytes copied (0 at the end of the source), or the
    // negated errno.
    [[nodiscard]] qint64 copy_next(std::size_t length);

private:
    qint64 copy_by_reading(std::size_t length);

    int source_;
    int target_;
    bool in_kernel_ = true;
    std::vector<char> buffer_;
};

}  // namespace cvn::platform
