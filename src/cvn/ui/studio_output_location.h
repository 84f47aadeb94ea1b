// Where a Studio writes its output: the folder shown in the left pane.
#pragma once

#include "cvn/locations.h"

#include <QString>

#include <optional>

namespace cvn::ui {

struct StudioOutputLocation {
    QString provider;                   // "local" or "cloud"
    Location location;                  // the left pane's location
    QString relative;                   // the pane's path inside it, "/"-separated, empty at the root
    std::optional<QString> local_path;  // the absolute local folder; nothing for a cloud folder
    QString display;                    // the local folder, or "Cloud:/" followed by `relative`
};

}  // namespace cvn::ui
