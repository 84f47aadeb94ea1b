// Copying a file, link or folder to another file system.
#pragma once

#include <QString>

namespace cvn::platform {

// Copies `from` to `to`, which must not exist: files with their content,
// permission bits and times, flushed to disk; folders with everything inside;
// links as links. Other kinds (pipes, devices, sockets) fail with EOPNOTSUPP.
// On failure the partial copy is left for the caller to remove.
// Returns 0 or the errno.
[[nodiscard]] int copy_tree(const QString& from, const QString& to);

}  // namespace cvn::platform
