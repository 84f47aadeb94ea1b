// A bounded group of tasks on threads of its own: the one pool behind folder
// uploads and downloads, server-side folder copies and multipart transfers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cvn::platform {

// Runs queued tasks in the order given, at most `max_running` at a time. The
// first exception a task throws is kept as it is (its type intact) and
// rethrown by wait() on the waiting thread; it also stops the group. Once
// stopped, by that failure, by stop() or by the outside flag, no queued task
// starts; tasks already running finish. run() and wait() belong to the thread
// that owns the group; stop() may come from any thread.
class TaskGroup {
public:
    using Task = std::function<void()>;

    // `outside_stop`, when given, stops the group as stop() does while it is
    // set (a job's cancel flag); it must outlive the group.
    explicit TaskGroup(int max_running, const std::atomic_bool* outside_stop = nullptr);
    // Stops the group and waits for the running tasks; a failure that wait()
    // did not collect is dropped.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Every task on a group of `max_running`, then wait().
    static void run_all(const std::vector<Task>& tasks, int max_running);

    // Queues the task; a thread is started for it while fewer than
    // `max_running` run.
    void run(Task task);
    // Blocks the owning thread while more than `max_queued` tasks wait to
    // start, or until the group stops: a producer far ahead of the threads
    // would hold what its queued tasks need (open folders) without bound.
    void wait_for_room(std::size_t max_queued);
    void stop();
    bool stopped() const;
    // Waits up to `timeout` until no task runs any more; true when none does.
    bool wait_for(std::chrono::milliseconds timeout);
    // Waits until no task runs any more, then rethrows the first failure.
    void wait();

private:
    bool stopped_locked() const;
    void drain();
    void join_threads();

    const int max_running_;
    const std::atomic_bool* const outside_stop_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::condition_variable room_;
    std::deque<Task> queued_;
    int threads_running_ = 0;
    bool stopped_ = false;
    std::exception_ptr first_failure_;
    std::vector<std::thread> threads_;
};

}  // namespace cvn::platform
