// A member's modification time as its archive records it.
#pragma once

#include <zip.h>

#include <time.h>

namespace cvn::zip {

// The extended timestamp (UTC, as Info-ZIP's zip writes it) when present, else
// the DOS time libzip reads as local time.
time_t member_modified(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat);

}  // namespace cvn::zip
