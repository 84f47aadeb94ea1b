// Folders as users and sync clients write them, turned into the paths that
// discovery and user-added locations use.
#pragma once

#include <QString>

namespace cvn {

class Environment;

// `raw` with surrounding blanks and double quotes removed, each %NAME% set in
// `environment` replaced by its value (name in any letter case), a leading
// "~" or "~/" replaced by the profile folder, then cleaned. Throws ValueError:
//   "Invalid root": blank, or holding a NUL character;
//   "Unresolved environment variable": a "%" left after the replacements;
//   "Missing user profile": a "~" without a profile folder;
//   "Root must be absolute";
//   "Device paths are not filesystem locations": /proc, /sys, /dev or below.
QString expand_path(const QString& raw, const Environment& environment);

// The identity under which discovery merges folders: links resolved, then
// cleaned; letter case kept, since Linux names are case-sensitive. A path
// that cannot be resolved is only cleaned. Touches the file system.
QString canonical_path(const QString& path);

}  // namespace cvn
