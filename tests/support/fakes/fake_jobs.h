// Threads that stand for background jobs of each kind a close has to stop:
// one that ends only when cancelled, one that ends only on Qt's interruption
// request, and one that ignores both and runs until the test lets it end (a job
// that cannot be cancelled, such as a ZIP job). Each notes how it ended.
#pragma once

#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace cvn::test {

class CancellableJob final : public QThread {
public:
    using QThread::QThread;
    ~CancellableJob() override;
    void cancel();
    int cancel_calls() const { return cancels_.load(); }

protected:
    void run() override;

private:
    std::atomic_int cancels_{0};
};

class InterruptibleJob final : public QThread {
public:
    using QThread::QThread;
    ~InterruptibleJob() override;

protected:
    void run() override;
};

class LatchedJob final : public QThread {
public:
    using QThread::QThread;
    // Releases the latch and waits, so the thread is never destroyed running.
    ~LatchedJob() override;
    // Lets the job end; safe from any thread.
    void release() { latch_.release(); }
    // Starts the job and releases it `delay_ms` later from a thread of its own,
    // for a test whose GUI thread is about to block waiting for it.
    void start_and_release_after(int delay_ms);
    // True once the job ran to its end.
    bool completed() const { return completed_.load(); }

protected:
    void run() override;

private:
    QSemaphore latch_;
    std::atomic_bool completed_{false};
    QThread* releaser_ = nullptr;
};

}  // namespace cvn::test
