/*
 * Chooses from a file's size between a single put and a multipart upload.
 */
#include "storage/connections/object_write_limits.h"

namespace cvn {

UploadPlan upload_plan(qint64 size, const UploadLimits& limits)
{
    if (size <= limits.single_put_limit)
        return {false, 1, size};
    // Rounds up: one byte over 5 GiB gives 161 parts, the last of 1 byte.
    const qint64 parts = (size + limits.part_size - 1) / limits.part_size;
    return {true, parts, size - (parts - 1) * limits.part_size};
}

}  // namespace cvn
