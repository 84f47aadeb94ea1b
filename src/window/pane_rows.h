// How a pane row carries its item: every reader of a row (opening, selection,
// drag, rename) reads these roles of its first cell, never the displayed text.
#pragma once

#include <QString>

namespace cvn {

inline constexpr int USER_ROLE = 256;            // Qt::UserRole: folder flag (folders and buckets)
inline constexpr int NAME_ROLE = USER_ROLE + 1;  // the item's name
inline constexpr int PATH_ROLE = USER_ROLE + 2;  // full provider path, "/"-separated; empty when unknown
inline constexpr int NAME_NOT_TEXT_ROLE = USER_ROLE + 3;  // true: the name's bytes are not text (no path names it)

// What an operation on such a row says instead of acting on a path that is
// not the listed file's; %1 is the name as shown.
inline constexpr char NAME_NOT_TEXT_REFUSAL[] =
    "“%1” cannot be used: its name is not valid text on this system. Rename it in another program.";

// The columns of a pane table, in order.
enum PaneColumn { NAME_COLUMN, CREATED_COLUMN, MODIFIED_COLUMN, TYPE_COLUMN, SIZE_COLUMN, LOCATION_COLUMN };

// One pane row as `selected_items` reads it from the row's first cell.
struct PaneRow {
    QString name;
    bool is_dir = false;
    QString path;
    bool name_not_text = false;

    friend bool operator==(const PaneRow&, const PaneRow&) = default;
};

}  // namespace cvn
