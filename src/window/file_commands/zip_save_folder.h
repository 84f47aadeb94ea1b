// Where the save dialog of a local compress opens.
#pragma once

#include <QString>

namespace cvn {

class Location;

// The absolute folder of the provider path `path` of the local `location`;
// at the top level of a location whose root is a drive root the user's
// Documents folder instead (the home folder when there is none), so an
// archive is not proposed where users rarely may write.
QString zip_save_folder(const Location& location, const QString& path);

}  // namespace cvn
