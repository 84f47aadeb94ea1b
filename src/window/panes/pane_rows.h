// The columns of a pane row and the record its first cell gives back.
#pragma once

#include "cvn/ui/pane_row_roles.h"

#include <QString>

namespace cvn {

using ui::NAME_NOT_TEXT_ROLE;
using ui::NAME_ROLE;
using ui::PATH_ROLE;
using ui::USER_ROLE;

// What an operation on such a row says instead of acting on a path that is
// not the listed file's; %1 is the name as shown.
inline constexpr char NAME_NOT_TEXT_REFUSAL[] =
    "“%1” cannot be used: its name is not valid text on this system. Rename it in another program.";

// The columns of a pane table, in order.
enum PaneColumn { NAME_COLUMN, CREATED_COLUMN, MODIFIED_COLUMN, TYPE_COLUMN, SIZE_COLUMN, LOCATION_COLUMN };

// A time cell's text: "-" for none.
inline QString shown_time(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// One pane row as `selected_items` reads it from the row's first cell.
struct PaneRow {
    QString name;
    bool is_dir = false;
    QString path;
    bool name_not_text = false;

    friend bool operator==(const PaneRow&, const PaneRow&) = default;
};

}  // namespace cvn
