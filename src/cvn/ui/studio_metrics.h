// Sizes the Studios share, so their forms line up alike in every tool.
#pragma once

namespace cvn::ui {

// The fixed height of the source-file lists of Shiftly and Pixory.
inline constexpr int STUDIO_FILE_LIST_HEIGHT = 64;
// The least height of a Studio field: spin boxes, date edits, labelled fields.
inline constexpr int STUDIO_FIELD_MIN_HEIGHT = 32;

}  // namespace cvn::ui
