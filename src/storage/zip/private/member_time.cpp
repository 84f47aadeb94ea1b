#include "storage/zip/private/member_time.h"

#include <QtEndian>

namespace cvn::zip {
namespace {

// Info-ZIP's "UT" field: a flags byte, bit 0 saying a 32-bit Unix
// modification time follows.
constexpr zip_uint16_t EXTENDED_TIMESTAMP = 0x5455;
constexpr zip_uint8_t HAS_MODIFICATION_TIME = 0x01;

}  // namespace

time_t member_modified(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat)
{
    for (const zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
        zip_uint16_t length = 0;
        const zip_uint8_t* field = ::zip_file_extra_field_get_by_id(archive, index, EXTENDED_TIMESTAMP, 0, &length, where);
        if (field != nullptr && length >= 5 && (field[0] & HAS_MODIFICATION_TIME) != 0)
            return time_t(qFromLittleEndian<qint32>(field + 1));
    }
    return (stat.valid & ZIP_STAT_MTIME) != 0 ? stat.mtime : 0;
}

}  // namespace cvn::zip
