// What the queue reports when a run of consecutive jobs ends. Only the last
// job of a run finishes the progress panel, so an earlier job's failure or
// cancel would otherwise vanish behind a later success.
#pragma once

#include "transfers/transfer_job.h"

#include <QString>

#include <optional>

namespace cvn {

class TransferRunOutcome {
public:
    // The end of a run: the panel's outcome and text, and the status line's text.
    struct Summary {
        bool ok = true;
        QString panel_text;
        QString status_text;
        // Not ok only because jobs were cancelled: none failed.
        bool only_cancelled = false;
    };

    // Records the end of `job` (its status already set from ok and message).
    // While more jobs wait, returns none; for the run's last job, returns what
    // to show and starts afresh for the next run.
    std::optional<Summary> job_ended(const TransferJob& job, bool ok, const QString& message, bool more_queued);

private:
    int failed_ = 0;
    int cancelled_ = 0;
    QString first_failure_;
};

}  // namespace cvn
