// The columns of a pane row and the record its first cell gives back.
#pragma once

#include "cvn/ui/pane_row_roles.h"

#include <QString>

namespace cvn {

using ui::NAME_ROLE;
using ui::PATH_ROLE;
using ui::USER_ROLE;

// The columns of a pane table, in order.
enum PaneColumn { NAME_COLUMN, CREATED_COLUMN, MODIFIED_COLUMN, TYPE_COLUMN, SIZE_COLUMN, LOCATION_COLUMN };

// One pane row as `selected_items` reads it from the row's first cell.
struct PaneRow {
    QString name;
    bool is_dir = false;
    QString path;

    friend bool operator==(const PaneRow&, const PaneRow&) = default;
};

}  // namespace cvn
