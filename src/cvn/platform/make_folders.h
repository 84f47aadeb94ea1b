// Creating a folder with any missing parents.
#pragma once

#include <QString>

#include <sys/types.h>

namespace cvn::platform {

// Creates `path` and its missing parents with `mode` (less the umask); an
// existing folder is fine. Returns 0 or the errno (ENOTDIR when a file is in
// the way, EEXIST when `path` itself is a file).
[[nodiscard]] int make_folders(const QString& path, mode_t mode = 0777);

}  // namespace cvn::platform
