/*
 * Finds a free sibling name by attempting the rename itself, so no separate existence check can go
 * stale before the move.
 */
#include "cvn/platform/move_aside.h"

#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/time_text.h"

#include <cerrno>

namespace cvn::platform {

QString move_aside(const QString& path, const QString& label, const QDateTime& now)
{
    const QString base = path + QLatin1Char('.') + label + QLatin1Char('-')
        + singapore_stamp(now, QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= MOVE_ASIDE_ATTEMPTS; ++attempt) {
        const QString aside = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        const int error = rename_no_replace(path, aside);
        if (error == 0)
            return aside;
        // Only a taken name is worth trying the next number; another error ends the search at
        // once.
        if (error != EEXIST)
            return {};
    }
    return {};
}

}  // namespace cvn::platform
