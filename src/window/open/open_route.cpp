/*
 * Picks the action for a row by testing folders before names, so a folder called "a.zip" is
 * entered and not extracted.
 */
#include "window/open/open_route.h"

#include "cvn/location_ids.h"
#include "cvn/locations.h"

namespace cvn {

OpenRoute open_route(const Location& location, bool is_folder, const QString& name)
{
    if (is_folder)
        return OpenRoute::enter_folder;
    if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) && !is_connection_location_id(location.id()))
        return OpenRoute::extract_zip;
    return OpenRoute::open_file;
}

}  // namespace cvn
