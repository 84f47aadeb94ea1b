// The hits of one search on their way to the GUI thread. The worker sends a
// batch only while fewer than MAX_PENDING_BATCHES are not yet in the table,
// so a query that matches everything neither grows the event queue without
// bound nor holds more than a few batches in memory. Shared by the worker and
// the GUI thread, which may outlive each other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace cvn {

inline constexpr int MAX_PENDING_BATCHES = 4;

class HitBatches {
public:
    // Worker thread: waits until one more batch may be sent and counts it;
    // false once `cancelled` is set, which is tested every few milliseconds.
    bool wait_for_room(const std::atomic_bool& cancelled);
    // GUI thread: one sent batch is in the table, or was dropped.
    void taken_in();
    int pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable room_;
    int pending_ = 0;
};

}  // namespace cvn
