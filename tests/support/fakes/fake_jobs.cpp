/*
 * Runs threads that end on a cancel count, an interruption request or a semaphore; each destructor
 * gives its own thread that signal and then waits, because a QThread must not be destroyed while
 * running.
 */
#include "support/fakes/fake_jobs.h"

namespace cvn::test {
namespace {

constexpr int POLL_MS = 2;

}  // namespace

CancellableJob::~CancellableJob()
{
    cancel();
    wait();
}

void CancellableJob::cancel()
{
    ++cancels_;
}

void CancellableJob::run()
{
    while (cancels_.load() == 0)
        QThread::msleep(POLL_MS);
}

InterruptibleJob::~InterruptibleJob()
{
    requestInterruption();
    wait();
}

void InterruptibleJob::run()
{
    while (!isInterruptionRequested())
        QThread::msleep(POLL_MS);
}

LatchedJob::~LatchedJob()
{
    release();
    wait();
    if (releaser_) {
        // The releaser's lambda uses this object, so it has to finish before the members go.
        releaser_->wait();
        delete releaser_;
    }
}

void LatchedJob::start_and_release_after(int delay_ms)
{
    start();
    releaser_ = QThread::create([this, delay_ms] {
        QThread::msleep(delay_ms);
        release();
    });
    releaser_->start();
}

void LatchedJob::run()
{
    latch_.acquire();
    completed_.store(true);
}

}  // namespace cvn::test
