/*
 * Counts the failures and cancels of jobs that end while others wait, and folds them into the
 * summary made when the last one ends. That last call also resets the counts, so one object serves
 * run after run.
 */
#include "transfers/transfer_run_outcome.h"

namespace cvn {
namespace {

QString earlier_note(int failed, int cancelled, const QString& first_failure)
{
    // Failures outrank cancels: after two failures and one cancel, the note mentions only the
    // failures.
    if (failed == 1)
        return QStringLiteral("An earlier transfer failed: ") + first_failure;
    if (failed > 1)
        return QString::number(failed) + QStringLiteral(" earlier transfers failed, the first: ") + first_failure;
    if (cancelled == 1)
        return QStringLiteral("An earlier transfer was cancelled.");
    return QString::number(cancelled) + QStringLiteral(" earlier transfers were cancelled.");
}

}  // namespace

std::optional<TransferRunOutcome::Summary> TransferRunOutcome::job_ended(const TransferJob& job, bool ok,
                                                                          const QString& message, bool more_queued)
{
    if (more_queued) {
        if (job.status == TransferStatus::failed) {
            if (failed_ == 0)
                first_failure_ = message;
            ++failed_;
        } else if (job.status == TransferStatus::cancelled)
            ++cancelled_;
        return std::nullopt;
    }
    Summary summary;
    // The last job's own message hides the earlier counts, but an earlier failure still keeps
    // only_cancelled false.
    if (!ok)
        summary = {false, message, message, job.status == TransferStatus::cancelled && failed_ == 0};
    else if (failed_ == 0 && cancelled_ == 0)
        summary = {true, QStringLiteral("Transfer complete"), transfer_success_text(job)};
    else {
        const QString note = earlier_note(failed_, cancelled_, first_failure_);
        // The last job succeeded, yet the run is not ok: after one earlier cancel the panel shows
        // only the note, while the status line puts the success text before it.
        summary = {false, note, transfer_success_text(job) + ' ' + note, failed_ == 0};
    }
    *this = TransferRunOutcome();
    return summary;
}

}  // namespace cvn
