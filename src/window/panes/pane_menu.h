// The entries of a pane's context menu, as a list a test can read without
// opening a menu.
#pragma once

#include "cvn/ui/pane_table_host.h"

#include <QList>
#include <QString>

#include <optional>

namespace cvn {

// What the menu depends on, read from the pane and the clicked row.
struct PaneMenuConditions {
    bool row_clicked = false;
    // The clicked row is not a folder.
    bool file_clicked = false;
    // Of the clicked name: lower case, with its dot.
    QString suffix;
    bool searching = false;
    // A trash folder of the built-in drive, or below one.
    bool in_trash = false;
    // The built-in drive's top level, not searching.
    bool bucket_list = false;
    bool clipboard_empty = true;
};

struct PaneMenuEntry {
    // None for a separator.
    std::optional<ui::PaneCommand> command;
    QString text;
    bool enabled = true;

    friend bool operator==(const PaneMenuEntry&, const PaneMenuEntry&) = default;
};

// The entries in menu order, all enabled.
QList<PaneMenuEntry> pane_menu_entries(const PaneMenuConditions& conditions);

}  // namespace cvn
