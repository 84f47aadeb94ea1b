// What a double-click on a pane row does.
#pragma once

#include <QString>

namespace cvn {

class Location;

enum class OpenRoute {
    enter_folder,
    extract_zip,
    open_file,
};

// A folder row is entered. A ".zip" file (any case) is extracted on the local
// disk and the built-in cloud; a named connection opens it like any file.
OpenRoute open_route(const Location& location, bool is_folder, const QString& name);

}  // namespace cvn
