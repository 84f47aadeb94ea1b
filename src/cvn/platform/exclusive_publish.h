// Publishing a new file so that it appears complete or not at all, and never
// in place of an existing one.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace cvn::platform {

// Writes `content` to a staged sibling "<target>.<32 hex>.part" opened with
// O_CREAT|O_EXCL, flushes it to disk, hard-links it to `target` (EEXIST when
// anything is there) and unlinks the staged name. On failure nothing is left
// behind and an existing `target` is untouched. Returns 0 or the errno.
[[nodiscard]] int publish_exclusive(const QString& target, const QByteArray& content, mode_t mode = 0666);

}  // namespace cvn::platform
