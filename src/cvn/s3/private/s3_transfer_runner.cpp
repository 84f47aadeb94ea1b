#include "cvn/s3/private/s3_transfer_runner.h"

#include "cvn/platform/task_group.h"
#include "cvn/s3/s3_errors.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace cvn::s3 {
namespace {

// How often the calling thread reports progress and polls the cancel callback.
constexpr std::chrono::milliseconds REPORT_INTERVAL{100};

// Credits each byte of one part once: bytes sent again after a retry count only
// past the furthest point an earlier try reached.
struct PartCounter {
    std::atomic<std::uint64_t>& total;
    std::uint64_t this_try = 0;
    std::uint64_t credited = 0;

    void add(std::uint64_t bytes)
    {
        this_try += bytes;
        if (this_try > credited) {
            total.fetch_add(this_try - credited, std::memory_order_relaxed);
            credited = this_try;
        }
    }
};

}  // namespace

TransferRunner::TransferRunner(ProgressCallback progress, CancelCallback cancelled, int concurrency)
    : progress_(std::move(progress))
    , cancelled_(std::move(cancelled))
    , concurrency_(std::max(1, concurrency))
{
}

CallOptions TransferRunner::options()
{
    CallOptions options;
    options.cancelled = &stop_;
    options.stop_requested = [this] {
        if (cancel_requested())
            stop_ = true;
        return stop_.load();
    };
    return options;
}

bool TransferRunner::cancel_requested() const
{
    return cancelled_ && cancelled_();
}

void TransferRunner::report()
{
    const std::uint64_t moved = moved_.load(std::memory_order_relaxed);
    if (moved > reported_ && progress_) {
        const std::uint64_t delta = moved - reported_;
        reported_ = moved;
        progress_(delta);
    }
}

void TransferRunner::checkpoint()
{
    report();
    if (stop_.load() || (cancelled_ && cancelled_())) {
        stop_ = true;
        throw TransferCancelled();
    }
}

// One part needs no thread of its own: its request reports and polls the
// cancel on this thread as its bytes move and while it waits for them.
void TransferRunner::run_here(const Job& job)
{
    PartCounter counter{moved_};
    auto last_report = std::chrono::steady_clock::now();
    const auto report_when_due = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report >= REPORT_INTERVAL) {
            last_report = now;
            report();
        }
    };
    CallOptions options;
    options.cancelled = &stop_;
    // The request polls this while it waits too, so bytes that arrived before
    // a stalled body are reported during the stall, not at its end.
    options.stop_requested = [this, &report_when_due] {
        report_when_due();
        if (cancelled_ && cancelled_())
            stop_ = true;
        return stop_.load();
    };
    options.on_bytes = [&](std::uint64_t bytes) {
        counter.add(bytes);
        report_when_due();
    };
    options.on_retry = [&counter] { counter.this_try = 0; };
    try {
        job(0, options);
    } catch (...) {
        stop_ = true;
        throw;
    }
    report();
}

void TransferRunner::run(std::size_t count, const Job& job)
{
    checkpoint();
    if (count == 1) {
        run_here(job);
        return;
    }
    platform::TaskGroup parts(concurrency_, &stop_);
    for (std::size_t index = 0; index < count; ++index) {
        parts.run([this, index, &job] {
            try {
                PartCounter counter{moved_};
                CallOptions options;
                options.cancelled = &stop_;
                options.on_bytes = [&counter](std::uint64_t bytes) { counter.add(bytes); };
                options.on_retry = [&counter] { counter.this_try = 0; };
                job(index, options);
            } catch (...) {
                stop_ = true;  // also ends the other parts' requests
                throw;
            }
        });
    }

    // A failure here counts only when no part failed before it.
    std::exception_ptr own_failure;
    while (!parts.wait_for(REPORT_INTERVAL)) {
        if (own_failure)
            continue;
        try {
            report();
            if (!stop_.load() && cancelled_ && cancelled_())
                throw TransferCancelled();
        } catch (...) {
            if (!stop_.exchange(true))
                own_failure = std::current_exception();
        }
    }
    if (own_failure) {
        try {
            parts.wait();
        } catch (...) {
            // The parts' failures came after this one, which is the one reported.
        }
        std::rethrow_exception(own_failure);
    }
    parts.wait();
    report();
}

}  // namespace cvn::s3
