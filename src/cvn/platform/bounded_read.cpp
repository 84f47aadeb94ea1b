/*
 * Reads a descriptor to its end, stopping early at an error or past the limit, and keeps the bytes
 * read until then.
 */
#include "cvn/platform/bounded_read.h"

#include <cerrno>

#include <unistd.h>

namespace cvn::platform {

BoundedRead read_to_end(int descriptor, qsizetype limit)
{
    BoundedRead read;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.error = errno;
            return read;
        }
        if (got == 0)
            return read;
        read.bytes.append(buffer, got);
        // Exactly `limit` bytes still pass; beyond that, `bytes` exceeds it by at most one buffer.
        if (read.bytes.size() > limit) {
            read.too_large = true;
            return read;
        }
    }
}

}  // namespace cvn::platform
