/*
 * Runs queued tasks on threads that are started on demand and each take tasks until the queue is
 * empty or the group stops. run() feeds the queue, drain() empties it, and wait() joins the
 * threads and hands over the first failure. The queue, thread count, stop flag and failure are
 * guarded by mutex_, while threads_ is left to the owning thread.
 */
#include "cvn/platform/task_group.h"

#include <algorithm>
#include <utility>

namespace cvn::platform {

// At least one thread is allowed, since with none a queued task would never start.
TaskGroup::TaskGroup(int max_running, const std::atomic_bool* outside_stop)
    : max_running_(std::max(1, max_running))
    , outside_stop_(outside_stop)
{
}

TaskGroup::~TaskGroup()
{
    stop();
    join_threads();
}

void TaskGroup::run_all(const std::vector<Task>& tasks, int max_running)
{
    TaskGroup group(max_running);
    for (const Task& task : tasks)
        group.run(task);
    group.wait();
}

void TaskGroup::run(Task task)
{
    std::unique_lock lock(mutex_);
    queued_.push_back(std::move(task));
    // The running threads will reach this task: with a limit of 2, a third task just waits in the
    // queue.
    if (threads_running_ >= max_running_)
        return;
    ++threads_running_;
    lock.unlock();
    try {
        threads_.emplace_back([this] { drain(); });
    } catch (...) {
        lock.lock();
        // If other threads remain, the error is dropped and they take the task.
        --threads_running_;
        // With no thread left the queue would never drain: give up on it.
        if (threads_running_ == 0) {
            stopped_ = true;
            queued_.clear();
            throw;
        }
    }
}

void TaskGroup::wait_for_room(std::size_t max_queued)
{
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queued_.size() <= max_queued || stopped_locked() || threads_running_ == 0; });
}

void TaskGroup::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    room_.notify_all();
}

bool TaskGroup::stopped() const
{
    const std::lock_guard lock(mutex_);
    return stopped_locked();
}

bool TaskGroup::stopped_locked() const
{
    return stopped_ || (outside_stop_ && outside_stop_->load());
}

bool TaskGroup::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return threads_running_ == 0; });
}

void TaskGroup::wait()
{
    join_threads();
    const std::lock_guard lock(mutex_);
    // The exchange empties the slot, so a second wait() does not throw the same failure again.
    if (first_failure_)
        std::rethrow_exception(std::exchange(first_failure_, nullptr));
}

void TaskGroup::drain()
{
    std::unique_lock lock(mutex_);
    while (!queued_.empty() && !stopped_locked()) {
        Task task = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        room_.notify_one();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the task holds is let go outside the lock.
        task = nullptr;
        lock.lock();
        if (failure && !first_failure_) {
            first_failure_ = std::move(failure);
            stopped_ = true;
            room_.notify_all();
        }
    }
    // The lock is held from the empty-queue check to here, so run() either finds this thread still
    // counted and looking for work, or starts a new one.
    --threads_running_;
    idle_.notify_all();
    room_.notify_all();
}

void TaskGroup::join_threads()
{
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return threads_running_ == 0; });
    }
    // Only the owning thread starts threads, so none is added while these join.
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

}  // namespace cvn::platform
