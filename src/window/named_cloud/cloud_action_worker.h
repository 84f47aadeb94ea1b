// One action on a named connection, run on a thread of its own: the callable
// gets a ProgressReporter, through which it reports text and bytes and which
// carries the worker's cancel into every provider call it makes. The worker
// ends once through Job::ended: succeeded, cancelled (with CANCELLED_TEXT) or
// failed: a service's failure in safe_error's message, never a raw service
// text; the program's own (a refusal, a bad local name, a local disk or
// staging folder) in its own text.
#pragma once

#include "cvn/job.h"
#include "storage/operation_context.h"
#include "transfers/action_progress.h"
#include "window/progress/progress_estimator.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace cvn {

class CloudActionWorker;

// What an action reports through, on the worker's thread; the transfer
// engine's progress too.
class ProgressReporter final : public ActionProgress {
public:
    explicit ProgressReporter(CloudActionWorker& worker) : worker_(worker) {}

    // Progress text; also a cancellation point and a sign of life.
    void operator()(const QString& text) { report(text); }
    void report(const QString& text) override;
    // Tests for cancellation, notes activity, then reports the item's bytes.
    void bytes(const QString& item, qint64 done, qint64 total) override;
    const std::atomic_bool& cancel_flag() const override;
    // The context for provider calls: their cancel is the worker's, tested
    // also while a request waits for the server.
    OperationContext context() const;

private:
    CloudActionWorker& worker_;
};

// Byte progress only when there is a total and a reporter that takes bytes
// (a caller with a plain text callback passes none).
void _report_bytes(ProgressReporter* reporter, const QString& item, qint64 done, qint64 total);

class CloudActionWorker : public Job {
    Q_OBJECT

public:
    using Action = std::function<void(ProgressReporter& reporter)>;

    static constexpr char DEFAULT_DESCRIPTION[] = "Cloud operation";
    static constexpr char CANCELLED_TEXT[] =
        "Cancelled. Completed items remain; unfinished moves retain their sources.";
    // Silence this long makes the action "waiting".
    static constexpr double WAITING_AFTER_S = 5.0;
    // The same text again within this long is not reported again.
    static constexpr double REPEAT_WINDOW_S = 0.2;

    enum class ActivityState { active, waiting };

    CloudActionWorker(Action action, QString description = QString::fromLatin1(DEFAULT_DESCRIPTION),
                      MonotonicClock clock = steady_seconds, QObject* parent = nullptr);

    const QString& description() const { return description_; }
    // "<description> — completed."
    QString success_message() const;

    // Throws CancelledError with CANCELLED_TEXT once a cancel was asked for.
    void check_cancelled() const;
    // Progress text, dropped when it repeats the last one within REPEAT_WINDOW_S.
    void report(const QString& text);
    // Emits byte_progress after the cancellation test; the reporter's `bytes`.
    void report_bytes(const QString& item, qint64 done, qint64 total);

    // Read by the GUI thread's monitor while the worker writes them.
    double last_activity() const { return last_activity_.load(); }
    QString last_message() const;
    ActivityState activity_state(std::optional<double> now = std::nullopt) const;

Q_SIGNALS:
    void progress(const QString& text);
    void byte_progress(const QString& item, qint64 done, qint64 total);

protected:
    // Once the action has returned its result stands: a cancel that comes
    // later does not turn it into a stop.
    void work() override;

private:
    friend class ProgressReporter;

    void note_activity() { last_activity_.store(clock_()); }

    const Action action_;
    const QString description_;
    const MonotonicClock clock_;
    std::atomic<double> last_activity_;
    mutable std::mutex message_mutex_;
    QString last_message_;
};

}  // namespace cvn
