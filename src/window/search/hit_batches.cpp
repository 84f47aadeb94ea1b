#include "window/search/hit_batches.h"

#include <chrono>

namespace cvn {
namespace {

// How often a waiting worker looks at its cancel flag, which no one notifies.
constexpr std::chrono::milliseconds CANCEL_POLL{5};

}  // namespace

bool HitBatches::wait_for_room(const std::atomic_bool& cancelled)
{
    std::unique_lock lock(mutex_);
    while (pending_ >= MAX_PENDING_BATCHES) {
        if (cancelled.load())
            return false;
        room_.wait_for(lock, CANCEL_POLL);
    }
    if (cancelled.load())
        return false;
    ++pending_;
    return true;
}

void HitBatches::taken_in()
{
    {
        const std::lock_guard lock(mutex_);
        if (pending_ > 0)
            --pending_;
    }
    room_.notify_one();
}

int HitBatches::pending() const
{
    const std::lock_guard lock(mutex_);
    return pending_;
}

}  // namespace cvn
