/*
 * Worker threads claim tasks by advancing a shared index and push each outcome onto a queue, which
 * the calling thread drains into the callback. One mutex guards the index, the queue, the count of
 * running workers and the abandon flag. The workers capture these locals by reference, so they are
 * joined before run() returns or rethrows.
 */
#include "transfers/transfer_file_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace cvn {
namespace {

std::optional<QString> failure_of(const TransferFilePool::Task& task)
{
    try {
        task();
        return std::nullopt;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("The transfer stopped after an unexpected failure.");
    }
}

}  // namespace

void TransferFilePool::run(const std::vector<Task>& tasks, int max_threads, const std::atomic_bool& stop,
                           const Finished& finished)
{
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    int running = 0;
    bool abandoned = false;  // the pool could not start all its threads
    std::deque<std::optional<QString>> outcomes;

    const auto work = [&] {
        std::unique_lock lock(mutex);
        while (next < tasks.size() && !stop.load() && !abandoned) {
            // Claimed under the lock, so no two workers get the same task; the task then runs
            // unlocked, so they can work side by side.
            const Task& task = tasks[next++];
            lock.unlock();
            std::optional<QString> outcome = failure_of(task);
            lock.lock();
            outcomes.push_back(std::move(outcome));
            changed.notify_all();
        }
        // Lowered after this worker's last push, so a count of zero means that no further outcome
        // can arrive.
        --running;
        changed.notify_all();
    };

    // With 10 tasks a limit of 4 gives 4 threads and a limit of 0 gives 1; without tasks there are
    // none, and the wait below ends at once.
    const int thread_count = int(std::min<size_t>(size_t(std::max(1, max_threads)), tasks.size()));
    std::vector<std::thread> threads;
    threads.reserve(size_t(thread_count));
    try {
        for (int i = 0; i < thread_count; ++i) {
            {
                const std::lock_guard lock(mutex);
                // Counted before the thread starts: if the worker counted itself, the caller could
                // see zero running and an empty queue too early and leave the loop.
                ++running;
            }
            threads.emplace_back(work);
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex);
            abandoned = true;
            --running;  // counted for the thread that did not start
        }
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }

    std::exception_ptr ended;
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !outcomes.empty() || running == 0; });
            if (outcomes.empty())
                break;
            std::optional<QString> outcome = std::move(outcomes.front());
            outcomes.pop_front();
            // Later outcomes are still taken off the queue but dropped, and the loop goes on until
            // the workers have ended.
            if (ended)
                continue;
            // The callback runs unlocked, so a slow one does not keep workers from storing
            // outcomes or taking tasks.
            lock.unlock();
            try {
                finished(outcome);
            } catch (...) {
                ended = std::current_exception();
            }
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    if (ended)
        std::rethrow_exception(ended);
}

}  // namespace cvn
