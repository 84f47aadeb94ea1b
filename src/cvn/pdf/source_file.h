// Opening a source without waiting on it: only regular files, up to
// MAX_SOURCE_BYTES. A pipe named "x.pdf" would block the reading thread (and
// shut-down with it) until a writer came; a device would never end.
#pragma once

#include <QByteArray>
#include <QString>

namespace cvn::pdf {

// The whole file at `path` (links followed). Fails with the system's text for
// a file that is gone or unreadable, texts::NOT_A_FILE for a folder, pipe,
// socket or device, and texts::TOO_LARGE beyond the limit, also for a file
// that grows past it while it is read.
QByteArray read_source_file(const QString& path);

// The same checks without reading: for a document another program reads.
void check_source_file(const QString& path);

}  // namespace cvn::pdf
