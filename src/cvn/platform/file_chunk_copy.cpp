#include "cvn/platform/file_chunk_copy.h"

#include <cerrno>
#include <unistd.h>

namespace cvn::platform {

qint64 FileChunkCopier::copy_next(std::size_t length)
{
    while (in_kernel_) {
        const ssize_t copied = ::copy_file_range(source_, nullptr, target_, nullptr, length, 0);
        if (copied >= 0)
            return copied;
        if (errno == EINTR)
            continue;
        // Kernels and file systems that cannot copy between these two files;
        // nothing of this call was copied, so reading picks up at the same offsets.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return -errno;
        in_kernel_ = false;
    }
    return copy_by_reading(length);
}

qint64 FileChunkCopier::copy_by_reading(std::size_t length)
{
    if (buffer_.size() < length)
        buffer_.resize(length);
    ssize_t got = 0;
    do
        got = ::read(source_, buffer_.data(), length);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return -errno;
    for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(target_, buffer_.data() + done, std::size_t(got - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        done += put;
    }
    return got;
}

}  // namespace cvn::platform
