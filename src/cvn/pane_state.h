// What the main window keeps for each of its two panes ("left" and "right"),
// and how a pane row carries its item. GUI thread only.
#pragma once

#include "cvn/locations.h"

#include <QString>

#include <optional>

namespace cvn {

namespace ui {
class DraggableTableWidget;
}

// The first cell (column 0) of every pane row carries the row's item in three
// consecutive item-data roles; readers use these, never the displayed text.
inline constexpr int USER_ROLE = 256;              // Qt::UserRole: folder flag (folders and buckets)
inline constexpr int NAME_ROLE = USER_ROLE + 1;    // the item's name
inline constexpr int PATH_ROLE = USER_ROLE + 2;    // full provider path, "/"-separated; empty when unknown

// One pane row as `selected_items` reads it from the row's first cell.
struct PaneRow {
    QString name;
    bool is_dir = false;
    QString path;

    friend bool operator==(const PaneRow&, const PaneRow&) = default;
};

struct PaneState {
    // The backend of `location` ("local" or "cloud"); always equal to it.
    QString provider;
    Location location;
    // The folder shown, relative to the location's root, "/"-separated; empty
    // for the root.
    QString path;
    // Fixed for the window's lifetime; owned by the window's widget tree.
    ui::DraggableTableWidget* table = nullptr;
    // The query whose results the table shows; empty for a folder listing.
    QString search_query;
    // The request whose result the table may still show; results of any other
    // request are dropped.
    qint64 list_request_id = 0;
    // A saved built-in-cloud folder being opened: while `path` equals it, the
    // listing must find the folder.
    std::optional<QString> saved_cloud_target;
    // The "saved:<20 hex>" id of the saved location matching the folder shown.
    std::optional<QString> selected_saved_id;
};

}  // namespace cvn
