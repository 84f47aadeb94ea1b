// Whether a folder can be browsed: the one test a discovered folder or drive
// passes. It touches the file system, so a hung mount blocks the caller;
// callers run it on a thread they can abandon.
#pragma once

#include <QString>

namespace cvn::platform {

// True when `path` (a link to a folder counts) opens as a folder and its
// first entry can be read; an empty folder passes.
bool is_readable_folder(const QString& path);

}  // namespace cvn::platform
