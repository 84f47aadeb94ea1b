/*
 * Runs a batch of tasks on threads that draw indexes from one shared counter, and hands the first
 * exception to the caller after joining them.
 */
#include "cvn/cloud/bounded_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace cvn::cloud {

void run_bounded(const std::vector<std::function<void()>>& tasks, int max_threads)
{
    if (tasks.size() == 1) {
        tasks.front()();
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex first_failure_mutex;
    std::exception_ptr first_failure;

    auto drain = [&] {
        while (!failed.load()) {
            const size_t index = next.fetch_add(1);
            if (index >= tasks.size())
                return;
            try {
                tasks[index]();
            } catch (...) {
                std::lock_guard lock(first_failure_mutex);
                if (!first_failure)
                    first_failure = std::current_exception();
                failed.store(true);
            }
        }
    };

    // An empty batch starts no thread; a max_threads of 0 or less still gives one.
    const size_t thread_count = std::min(tasks.size(), size_t(std::max(max_threads, 1)));
    std::vector<std::jthread> threads;
    threads.reserve(thread_count);
    for (size_t i = 0; i < thread_count; ++i)
        threads.emplace_back(drain);
    // The join must come before first_failure is read without its mutex.
    threads.clear();  // joins
    if (first_failure)
        std::rethrow_exception(first_failure);
}

}  // namespace cvn::cloud
