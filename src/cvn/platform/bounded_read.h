// Reading a small file whole from its open descriptor, never past a limit:
// what a settings-like file is read with, so that a huge or endless one
// (a device, a growing log) is refused instead of filling memory.
#pragma once

#include <QByteArray>

namespace cvn::platform {

struct BoundedRead {
    QByteArray bytes;
    int error = 0;           // errno of a failed read, 0 when none failed
    bool too_large = false;  // more than the limit was there
};

BoundedRead read_to_end(int descriptor, qsizetype limit);

}  // namespace cvn::platform
