// A map over items on detached threads under one deadline: the way discovery
// runs work that may block on a hung file system. Whatever misses the
// deadline is dropped, and the threads are never waited for.
#pragma once

#include "cvn/platform/thread_name.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace cvn {

inline constexpr char PROBE_THREAD_NAME[] = "cvn-location-probe";

namespace bounded_map_detail {

// Everything a worker thread touches. Each thread holds it by shared_ptr, so
// a thread that finishes long after the caller returned touches nothing freed.
template <typename Item, typename Result>
struct SharedState {
    std::function<std::optional<Result>(const Item&)> work;
    std::mutex mutex;
    std::condition_variable answered_changed;
    std::deque<Item> queue;
    QList<Result> results;
    qsizetype answered = 0;
    bool stopped = false;
};

template <typename Item, typename Result>
void serve(const std::shared_ptr<SharedState<Item, Result>>& state)
{
    platform::name_current_thread(QLatin1String(PROBE_THREAD_NAME));
    for (;;) {
        std::optional<Item> item;
        {
            const std::lock_guard lock(state->mutex);
            if (state->stopped || state->queue.empty())
                return;
            item.emplace(std::move(state->queue.front()));
            state->queue.pop_front();
        }
        std::optional<Result> result;
        try {
            result = state->work(*item);
        } catch (...) {
            // A failed item gives no result, like a late one.
        }
        {
            const std::lock_guard lock(state->mutex);
            ++state->answered;
            if (result && !state->stopped)
                state->results.append(std::move(*result));
        }
        state->answered_changed.notify_all();
    }
}

}  // namespace bounded_map_detail

// Runs `work` on every item, on min(`workers`, item count) detached threads,
// and returns the results that arrived before `deadline` (monotonic clock)
// passed, in the order they arrived. An item whose work returns nothing or
// throws gives no result. `work` is called from several threads at once, and
// must capture only what it may keep after this call returns.
template <typename Item, typename Result>
QList<Result> bounded_parallel_map(const QList<Item>& items, int workers, std::chrono::milliseconds deadline,
                                   std::function<std::optional<Result>(const Item&)> work)
{
    using State = bounded_map_detail::SharedState<Item, Result>;
    const auto until = std::chrono::steady_clock::now() + deadline;
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    state->queue.assign(items.cbegin(), items.cend());
    const qsizetype threads = std::min<qsizetype>(workers, items.size());
    for (qsizetype started = 0; started < threads; ++started) {
        try {
            std::thread(bounded_map_detail::serve<Item, Result>, state).detach();
        } catch (const std::system_error&) {
            break;  // the threads already started share the queue
        }
    }
    std::unique_lock lock(state->mutex);
    state->answered_changed.wait_until(lock, until, [&] { return state->answered == items.size(); });
    state->stopped = true;
    return std::move(state->results);
}

}  // namespace cvn
