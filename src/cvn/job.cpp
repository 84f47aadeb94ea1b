/*
 * Runs a job's work on its own thread and turns a return or a throw into one JobEnd, which is
 * fixed before the cleanup and emitted after it. Cancelling only raises flags: the end is
 * cancelled when work() throws something that error_kind() calls so, and work that returns despite
 * the flag is a success.
 */
#include "cvn/job.h"

#include "cvn/errors.h"

namespace cvn {

JobErrorKind job_error_kind(const std::exception& error)
{
    if (dynamic_cast<const CancelledError*>(&error))
        return JobErrorKind::cancelled;
    if (dynamic_cast<const ValueError*>(&error) || dynamic_cast<const PermissionError*>(&error)
        || dynamic_cast<const AlreadyExistsError*>(&error))
        return JobErrorKind::refused;
    return JobErrorKind::other;
}

Job::Job(QString unexpected_failure, QObject* parent)
    : QThread(parent)
    , unexpected_failure_(std::move(unexpected_failure))
{
    // `ended` carries it to other threads.
    qRegisterMetaType<JobEnd>();
}

void Job::cancel()
{
    // Nothing here clears the flag, so a cancel that comes before the start is still seen at the
    // first check.
    cancelled_.store(true);
    requestInterruption();
}

void Job::run()
{
    const JobEnd end = end_of_work();
    try {
        clean_up();
    } catch (...) {
        // Cleaning up only releases; the job's outcome is already decided.
    }
    Q_EMIT ended(end);
}

JobErrorKind Job::error_kind(const std::exception& error) const
{
    return job_error_kind(error);
}

JobEnd Job::end_of_work()
{
    try {
        work();
        return JobEnd::success();
    } catch (const std::exception& error) {
        return JobEnd::failure(error_kind(error), QString::fromUtf8(error.what()));
    } catch (...) {
        return JobEnd::failure(JobErrorKind::other, unexpected_failure_);
    }
}

}  // namespace cvn
