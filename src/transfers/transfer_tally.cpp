/*
 * Sums files and bytes counted on several threads and passes the totals to a callback at a limited
 * rate. The callback runs under the same non-recursive mutex as the counts, so reports keep their
 * order, but it must not call back into the tally. While the byte total is zero, counts grow and
 * nothing is reported.
 */
#include "transfers/transfer_tally.h"

#include <algorithm>
#include <memory>

namespace cvn {

TransferTally::TransferTally(qint64 interval_ms, Report report)
    : interval_ms_(interval_ms)
    , report_(std::move(report))
{
}

void TransferTally::begin(qint64 files, qint64 bytes)
{
    const std::lock_guard lock(mutex_);
    count_ = {0, files, 0, std::max<qint64>(bytes, 0)};
    report_locked(true);
    // The first bytes are reported at once too, however soon they come.
    last_report_.reset();
}

void TransferTally::add_bytes(qint64 bytes)
{
    if (bytes <= 0)
        return;
    const std::lock_guard lock(mutex_);
    count_.bytes_done += bytes;
    report_locked(false);
}

void TransferTally::file_done()
{
    const std::lock_guard lock(mutex_);
    ++count_.files_done;
    report_locked(false);
}

std::function<void(qint64, qint64)> TransferTally::file_progress()
{
    // Shared so that copies of the function count as one.
    auto counted = std::make_shared<qint64>(0);
    // Captures the tally itself, so the function must not be called after the tally is gone.
    return [this, counted](qint64 done, qint64 total) {
        const std::lock_guard lock(mutex_);
        // After begin(1, 0), a call with (0, 500) sets the total to 500 and forces a report.
        const bool learnt = count_.bytes_total == 0 && count_.files_total == 1 && total > 0;
        if (learnt)
            count_.bytes_total = total;
        // `done` is a running total: 100 and then 250 add 100 and 150. A lower value adds nothing
        // until it passes the highest seen.
        if (done > *counted) {
            count_.bytes_done += done - *counted;
            *counted = done;
        }
        report_locked(learnt);
    };
}

bool TransferTally::reported() const
{
    const std::lock_guard lock(mutex_);
    return reported_;
}

void TransferTally::report_locked(bool forced)
{
    if (count_.bytes_total <= 0)
        return;
    // Reaching the total bypasses the interval, so the final count is not held back.
    const bool whole = count_.bytes_done >= count_.bytes_total;
    if (!forced && !whole && last_report_ && last_report_->elapsed() < interval_ms_)
        return;
    if (!last_report_)
        last_report_.emplace();
    last_report_->start();
    reported_ = true;
    report_(count_);
}

}  // namespace cvn
