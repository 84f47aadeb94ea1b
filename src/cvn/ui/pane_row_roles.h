// How a pane row carries its item: every reader of a row (opening, selection,
// drag, rename, sorting, type-to-find) reads these roles of its first cell,
// never the displayed text.
#pragma once

namespace cvn::ui {

inline constexpr int USER_ROLE = 256;            // Qt::UserRole: folder flag (folders and buckets)
inline constexpr int NAME_ROLE = USER_ROLE + 1;  // the item's name
inline constexpr int PATH_ROLE = USER_ROLE + 2;  // full provider path, "/"-separated; empty when unknown
inline constexpr int NAME_NOT_TEXT_ROLE = USER_ROLE + 3;  // true: the name's bytes are not text (no path names it)

}  // namespace cvn::ui
