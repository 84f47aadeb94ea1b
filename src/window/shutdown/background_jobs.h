// The window's background threads as leaving it sees them: each running job,
// and how to ask it to stop early where it can. Stopping never terminates a
// thread; it asks, then waits, so a job always ends at one of its own safe points.
#pragma once

#include "cvn/job.h"

#include <QList>
#include <QPointer>
#include <QThread>

#include <functional>

namespace cvn {

struct BackgroundJob {
    QPointer<QThread> thread;
    // Asks the job to stop at its next safe point; empty for a job that cannot
    // be cancelled and is waited for until it ends.
    std::function<void()> cancel;

    // A job on the common base, cancelled through its own flag.
    static BackgroundJob of(Job* job);
};

// Asks every job that can be cancelled to cancel, sends every one Qt's
// interruption request, then waits for each that still runs, in the given
// order and without a time-out. A thread listed more than once is handled
// once; jobs whose thread is gone are skipped. While a job is waited for,
// `while_waiting` (when given) runs every WAIT_SLICE_MS, so the caller can
// keep its window painted. GUI thread.
inline constexpr int WAIT_SLICE_MS = 50;
void stop_background_jobs(const QList<BackgroundJob>& jobs, const std::function<void()>& while_waiting = {});

}  // namespace cvn
