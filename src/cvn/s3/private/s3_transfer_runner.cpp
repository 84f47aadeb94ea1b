#include "cvn/s3/private/s3_transfer_runner.h"

#include "cvn/s3/s3_errors.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

CallOptions TransferRunner::options() const
{
    CallOptions options;
    options.cancelled = &stop_;
    return options;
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

void TransferRunner::run(std::size_t count,
                         const std::function<void(std::size_t index, const CallOptions& options)>& job)
{
    checkpoint();
    // With nothing to report or poll, one part needs no thread of its own.
    if (count == 1 && !progress_ && !cancelled_) {
        CallOptions options;
        options.cancelled = &stop_;
        job(0, options);
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::exception_ptr failure;
    std::size_t next = 0;
    std::size_t running = 0;

    const auto fail = [&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        if (!failure)
            failure = std::move(error);
        stop_ = true;
    };

    const auto worker = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                if (next >= count || stop_.load())
                    break;
                index = next++;
            }
            try {
                PartCounter counter{moved_};
                CallOptions options;
                options.cancelled = &stop_;
                options.on_bytes = [&counter](std::uint64_t bytes) { counter.add(bytes); };
                options.on_retry = [&counter] { counter.this_try = 0; };
                job(index, options);
            } catch (...) {
                fail(std::current_exception());
            }
        }
        std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    };

    const std::size_t threads = std::min<std::size_t>(count, static_cast<std::size_t>(concurrency_));
    std::vector<std::jthread> pool;
    running = threads;
    for (std::size_t i = 0; i < threads; ++i)
        pool.emplace_back(worker);

    std::unique_lock lock(mutex);
    while (running > 0) {
        changed.wait_for(lock, REPORT_INTERVAL);
        lock.unlock();
        try {
            report();
            if (!stop_.load() && cancelled_ && cancelled_())
                fail(std::make_exception_ptr(TransferCancelled()));
        } catch (...) {
            fail(std::current_exception());
        }
        lock.lock();
    }
    lock.unlock();
    pool.clear();
    if (failure)
        std::rethrow_exception(failure);
    report();
}

}  // namespace cvn::s3
