/*
 * Runs one callable on its own thread and turns what it throws into the text the user may read.
 * The callable's ProgressReporter forwards to the worker, where a report first tests for a cancel,
 * then stamps the activity time, then emits a signal. The GUI thread reads that stamp through an
 * atomic and the last text under a mutex. work() sorts the exceptions that come out of the
 * callable.
 */
#include "window/named_cloud/cloud_action_worker.h"

#include "cvn/errors.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/safe_error.h"

namespace cvn {
namespace {

[[noreturn]] void throw_cancelled()
{
    throw CancelledError(QString::fromUtf8(CloudActionWorker::CANCELLED_TEXT));
}

}  // namespace

void ProgressReporter::report(const QString& text)
{
    worker_.report(text);
}

void ProgressReporter::bytes(const QString& item, qint64 done, qint64 total)
{
    worker_.report_bytes(item, done, total);
}

const std::atomic_bool& ProgressReporter::cancel_flag() const
{
    return worker_.cancel_flag();
}

OperationContext ProgressReporter::context() const
{
    OperationContext context;
    // Captures the worker and not the reporter, which lives only inside work(). The context must
    // not outlive the worker.
    CloudActionWorker* worker = &worker_;
    context.cancelled = [worker] { return worker->is_cancelled(); };
    context.cancel_flag = &worker->cancel_flag();
    return context;
}

void _report_bytes(ProgressReporter* reporter, const QString& item, qint64 done, qint64 total)
{
    // A call dropped here does not reach the worker, so it is neither a cancellation point nor a
    // sign of life.
    if (reporter && total > 0)
        reporter->bytes(item, done, total);
}

// Members are initialised in the order they are declared, so clock_ must stay above last_activity_
// and description_ above last_message_.
CloudActionWorker::CloudActionWorker(Action action, QString description, MonotonicClock clock, QObject* parent)
    : Job(QStringLiteral("The cloud operation failed."), parent),
      action_(std::move(action)),
      description_(std::move(description)),
      clock_(std::move(clock)),
      last_activity_(clock_()),
      last_message_(description_)
{
}

QString CloudActionWorker::success_message() const
{
    return description_ + QStringLiteral(" — completed.");
}

void CloudActionWorker::check_cancelled() const
{
    if (is_cancelled())
        throw_cancelled();
}

void CloudActionWorker::report(const QString& text)
{
    check_cancelled();
    const double now = clock_();
    // Stamped even for a text that is then dropped, so repeats keep the action active. The same
    // text at 10.0 and 10.1 is dropped the second time (0.1 < 0.2); after a further 0.25 of
    // silence it is emitted again.
    const double previous = last_activity_.exchange(now);
    {
        const std::lock_guard lock(message_mutex_);
        if (text == last_message_ && now - previous < REPEAT_WINDOW_S)
            return;
        last_message_ = text;
    }
    // Emitted after the lock is released, so a directly connected receiver can call last_message()
    // without a deadlock.
    Q_EMIT progress(text);
}

void CloudActionWorker::report_bytes(const QString& item, qint64 done, qint64 total)
{
    check_cancelled();
    note_activity();
    Q_EMIT byte_progress(item, done, total);
}

QString CloudActionWorker::last_message() const
{
    const std::lock_guard lock(message_mutex_);
    return last_message_;
}

CloudActionWorker::ActivityState CloudActionWorker::activity_state(std::optional<double> now) const
{
    const double at = now.value_or(clock_());
    // With the last activity at 100.0, 104.9 is still active and 105.0 is waiting.
    return at - last_activity_.load() >= WAITING_AFTER_S ? ActivityState::waiting : ActivityState::active;
}

void CloudActionWorker::work()
{
    // A cancel asked for before the thread got here ends the job without calling the action.
    check_cancelled();
    ProgressReporter reporter(*this);
    // Handlers are tried from the top, so the particular ones must stay above std::exception.
    try {
        action_(reporter);
    } catch (const s3::UploadLeftOpen&) {
        // Its text tells the user what the cancel could not remove.
        throw;
    } catch (const CancelledError&) {
        throw_cancelled();
    } catch (const std::exception& error) {
        // A refusal, the entries a transfer left out, a local name, disk or
        // staging folder: the program's own text, already the user's.
        if (!is_service_failure(error))
            throw;
        // A request the cancel cut short fails as the transport saw it.
        if (is_cancelled())
            throw_cancelled();
        throw OperationError(safe_error(error).message);
    } catch (...) {
        if (is_cancelled())
            throw_cancelled();
        throw OperationError(safe_error(std::current_exception()).message);
    }
}

}  // namespace cvn
