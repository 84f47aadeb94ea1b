/*
 * Runs one cloud action at a time on a worker thread and shows its course in the window. start()
 * enters the worker in workers_, which is what busy() tests, disables the pane's table and
 * connects the worker's signals to the hooks. completed() answers Job::ended by undoing that setup
 * and showing the outcome. The slot itself is freed only by the thread's finished signal, through
 * forget(), so showing a result and admitting the next action are two separate steps. hold() puts
 * an outside thread under the same rule, without progress or monitor.
 */
#include "window/named_cloud/cloud_action_runner.h"

#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "window/progress/operation_progress_panel.h"

#include <QThread>
#include <QTimer>

namespace cvn {

CloudActionRunner::CloudActionRunner(CloudActionRunnerHooks hooks, MonotonicClock clock, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), clock_(std::move(clock))
{
}

CloudActionWorker* CloudActionRunner::start(PaneId pane, CloudActionWorker::Action action, const QString& description)
{
    if (busy()) {
        hooks_.prompts().information(QString::fromLatin1(TITLE), QString::fromLatin1(BUSY));
        return nullptr;
    }
    auto* worker = new CloudActionWorker(std::move(action), description, clock_, this);
    // Both are set before the first hook is called, so a hook that asks busy() or action_worker()
    // already sees this action.
    workers_.append(worker);
    current_ = worker;
    hooks_.set_table_enabled(pane, false);
    hooks_.show_status(description + QStringLiteral("…"), ui::StatusKind::success);
    OperationProgressPanel& panel = hooks_.panel();
    panel.begin_operation_progress(description);
    panel.set_operation_cancel_callback(guarded_cancel(worker));

    // Queued: the worker emits on its own thread.
    connect(worker, &CloudActionWorker::progress, this,
            [this](const QString& text) { hooks_.show_status(text, ui::StatusKind::success); });
    connect_worker_signal(worker, &CloudActionWorker::byte_progress, hooks_.status_line(),
                          [this](const QString& item, qint64 done, qint64 total) {
                              hooks_.panel().update_operation_bytes(item, done, total);
                          });

    monitor_ = new QTimer(this);
    monitor_->setInterval(MONITOR_INTERVAL_MS);
    connect(monitor_, &QTimer::timeout, this, &CloudActionRunner::watch_activity);
    monitor_->start();

    connect(worker, &Job::ended, this,
            [this, pane, worker](const JobEnd& end) { completed(pane, worker, end); });
    // A QThread must not be destroyed while it runs, so deletion waits for this signal. The list
    // entry goes first, so that workers() no longer hands out a worker due for deletion.
    connect(worker, &QThread::finished, this, [this, worker] {
        forget(worker);
        worker->deleteLater();
    });
    // Started last: a quick action could otherwise emit before its signals are connected.
    worker->start();
    return worker;
}

void CloudActionRunner::hold(QThread* worker)
{
    // The thread stays its owner's: it is only forgotten here, not deleted. Call this before it
    // finishes, because that signal is what removes the entry.
    workers_.append(worker);
    connect(worker, &QThread::finished, this, [this, worker] { forget(worker); });
}

QList<QThread*> CloudActionRunner::workers() const
{
    QList<QThread*> running;
    for (const QPointer<QThread>& worker : workers_) {
        if (worker)
            running.append(worker);
    }
    return running;
}

void CloudActionRunner::watch_activity()
{
    // The next show_status call replaces this note, since it sets the tool tip too.
    if (current_ && current_->activity_state() == CloudActionWorker::ActivityState::waiting)
        hooks_.set_status_tooltip(current_->last_message() + QLatin1Char('\n') + QString::fromLatin1(WAITING_NOTE));
}

void CloudActionRunner::completed(PaneId pane, CloudActionWorker* worker, const JobEnd& end)
{
    // The monitor goes first, so that no later tick puts the waiting note over the final status.
    if (monitor_) {
        monitor_->stop();
        monitor_->deleteLater();
        monitor_ = nullptr;
    }
    if (current_ == worker)
        current_ = nullptr;
    hooks_.set_table_enabled(pane, true);
    const QString message = end.succeeded() ? worker->success_message() : end.message();
    // A cancel is shown as a warning; other unsuccessful ends are shown as failures.
    ui::StatusKind kind = ui::StatusKind::success;
    if (!end.succeeded())
        kind = end.cancelled() ? ui::StatusKind::warning : ui::StatusKind::failure;
    hooks_.show_status(message, kind);
    hooks_.panel().finish_operation_progress(
        end.succeeded(), worker->description() + (end.succeeded() ? QStringLiteral(" — completed") : QStringLiteral(" — stopped")));
    if (end.failed())
        hooks_.prompts().warning(QString::fromLatin1(TITLE), message);
    hooks_.refresh_all(message, kind);
}

void CloudActionRunner::forget(QThread* worker)
{
    // Entries whose thread was destroyed in the meantime read as null and are dropped as well.
    workers_.removeIf([worker](const QPointer<QThread>& held) { return !held || held == worker; });
}

}  // namespace cvn
