// What the main window keeps for each of its two panes: the location and
// folder shown. A plain record; the pane's widgets and its listing request are
// the window's own. GUI thread only.
#pragma once

#include "cvn/locations.h"

#include <QString>

#include <optional>

namespace cvn {

struct PaneState {
    // The backend of `location` ("local" or "cloud"); always equal to it.
    QString provider;
    Location location;
    // The folder shown, relative to the location's root, "/"-separated; empty
    // for the root.
    QString path;
    // The query whose results the table shows; empty for a folder listing.
    QString search_query;
    // The "saved:<20 hex>" id of the saved location matching the folder shown.
    std::optional<QString> selected_saved_id;
};

}  // namespace cvn
