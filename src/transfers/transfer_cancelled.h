// The failure of a transfer job stopped by the user, the engine's one cancel
// type: its type, not its text, ends the job as cancelled.
#pragma once

#include "cvn/errors.h"

#include <QString>

namespace cvn {

class TransferCancelled : public CancelledError {
public:
    // Between items, or on entering an item, a folder or a file: nothing is half-written.
    static inline const QString BETWEEN_STEPS = QStringLiteral("Cancelled");
    // Inside a local file copy, whose partial file was removed.
    static inline const QString INSIDE_LOCAL_FILE =
        QStringLiteral("Cancelled. Source retained; incomplete local copy removed.");
    // After a move's copy, before its source was deleted.
    static inline const QString AFTER_MOVE_COPY =
        QStringLiteral("Cancelled. Source retained; destination may contain copied files.");

    using CancelledError::CancelledError;
};

}  // namespace cvn
