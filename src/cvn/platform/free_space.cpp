/*
 * Turns the block counts of statvfs into a byte count that fits a qint64.
 */
#include "cvn/platform/free_space.h"

#include <QFile>

#include <limits>
#include <sys/statvfs.h>

namespace cvn::platform {

qint64 system_free_space(const QString& folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    const unsigned long long blocks = info.f_bavail;
    const unsigned long long block_size = info.f_frsize;
    // Dividing the limit tests for overflow without causing it: with 4096-byte blocks, more than
    // 2251799813685247 of them return the maximum.
    if (block_size != 0 && blocks > (unsigned long long)std::numeric_limits<qint64>::max() / block_size)
        return std::numeric_limits<qint64>::max();
    return qint64(blocks * block_size);
}

}  // namespace cvn::platform
