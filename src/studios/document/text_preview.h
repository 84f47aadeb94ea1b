// The text a preview shows of a text file: read only as far as it shows, so
// a huge or sparse file costs no more than a short one.
#pragma once

#include <QString>

namespace cvn::studios {

struct TextPreview {
    // At most the requested number of characters (code points), invalid
    // UTF-8 as U+FFFD.
    QString text;
    // The file holds more text than `text`.
    bool truncated = false;
};

// Reads the start of `path` as UTF-8. Refuses anything but a regular file
// without waiting on it (a FIFO has no writer). Throws SystemFailure.
TextPreview read_text_preview(const QString& path, qsizetype characters);

}  // namespace cvn::studios
