/*
 * Asks all the threads to stop before it waits for the first, so they wind down side by side and
 * the wait is not the sum of their times.
 */
#include "window/shutdown/background_jobs.h"

#include <QSet>

namespace cvn {

BackgroundJob BackgroundJob::of(Job* job)
{
    // The guarded pointer turns null once the job is deleted, so a late cancel does nothing.
    const QPointer<Job> guarded(job);
    return {job, [guarded] {
                if (guarded)
                    guarded->cancel();
            }};
}

void stop_background_jobs(const QList<BackgroundJob>& jobs, const std::function<void()>& while_waiting)
{
    QList<BackgroundJob> distinct;
    QSet<QThread*> seen;
    for (const BackgroundJob& job : jobs) {
        if (job.thread && !seen.contains(job.thread.data())) {
            seen.insert(job.thread.data());
            distinct.append(job);
        }
    }
    for (const BackgroundJob& job : std::as_const(distinct)) {
        if (job.cancel)
            job.cancel();
        if (job.thread)
            job.thread->requestInterruption();
    }
    for (const BackgroundJob& job : std::as_const(distinct)) {
        if (!while_waiting) {
            if (job.thread && job.thread->isRunning())
                job.thread->wait();
            continue;
        }
        // A job that needs 120 ms more gets two calls of while_waiting(), after 50 and 100 ms.
        while (job.thread && !job.thread->wait(WAIT_SLICE_MS))
            while_waiting();
    }
}

}  // namespace cvn
