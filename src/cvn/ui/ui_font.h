// The typeface of the program's own painting. The Linux build ships
// assets/fonts/Vera.ttf for it; the entry point registers that file.
#pragma once

namespace cvn::ui {

inline constexpr char UI_FONT_FAMILY[] = "Bitstream Vera Sans";

}  // namespace cvn::ui
