// Removing a file, link or folder with everything inside it.
#pragma once

#include <QString>

namespace cvn::platform {

// Removes `path`; a folder with all its contents. Links are removed, never
// followed, so nothing outside `path` is touched. Stops at the first failure
// (what was removed before stays removed). Returns 0 or the errno.
[[nodiscard]] int remove_tree(const QString& path);

}  // namespace cvn::platform
