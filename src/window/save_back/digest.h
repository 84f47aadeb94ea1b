// The SHA-256 of a file's bytes, read in blocks so that a copy of several
// gigabytes is hashed in bounded memory: how the save-back tells a save with
// new bytes from one that only touched the file.
#pragma once

#include <QString>

#include <functional>

namespace cvn {

inline constexpr qint64 DIGEST_BLOCK = 1048576;

// Lower-case hexadecimal SHA-256 of the file at `path`. `between_blocks`
// runs after each block and may throw to stop (a cancel). Throws
// platform::SystemFailure when the file cannot be opened or read.
QString digest(const QString& path, const std::function<void()>& between_blocks = {});

}  // namespace cvn
