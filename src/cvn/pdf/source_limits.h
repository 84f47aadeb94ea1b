// The largest source file a session reads. The whole file is held in memory
// (sessions keep every source's bytes), and a link to an endless device such
// as /dev/zero must not grow until memory runs out.
#pragma once

namespace cvn::pdf {

inline constexpr long long MAX_SOURCE_BYTES = 1LL << 30;  // 1 GiB

}  // namespace cvn::pdf
