// The bounds of raster erase: resolution and memory.
#pragma once

namespace cvn::pdf {

inline constexpr int SCALE = 3;  // pixels per point: 216 pixels per inch
inline constexpr long long MAX_PAGE_PIXELS = 40000000;
inline constexpr long long MAX_DOCUMENT_PIXELS = 120000000;

}  // namespace cvn::pdf
