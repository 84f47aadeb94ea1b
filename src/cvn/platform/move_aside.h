// Keeping a file that is about to be replaced by moving it to a free sibling.
#pragma once

#include <QDateTime>
#include <QString>

namespace cvn::platform {

// Names tried before move_aside gives up.
inline constexpr int MOVE_ASIDE_ATTEMPTS = 100;

// Renames `path` to "<path>.<label>-<yyyyMMdd-HHmmss>" (Singapore time of
// `now`), or to the first free of "…-2", "…-3" and on when that is taken.
// Never replaces anything. The new path, or empty when the file could not be
// moved.
QString move_aside(const QString& path, const QString& label, const QDateTime& now);

}  // namespace cvn::platform
