// What is at a path itself, a link not followed.
#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>

namespace cvn::platform {

// lstat(2) of `path`; none when nothing is there (ENOENT, ENOTDIR). Any other
// failure throws SystemFailure.
std::optional<struct stat> entry_status(const QString& path);

}  // namespace cvn::platform
