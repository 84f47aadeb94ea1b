// The window's named-cloud actions: one at a time window-wide (an outside
// worker such as a save-back upload holds the rule too), each on a
// CloudActionWorker with its progress on the panel, Cancel, and an activity
// monitor that says in the status line's tool tip when the cloud has been
// silent. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/ui/theme.h"
#include "window/named_cloud/cloud_action_worker.h"
#include "window/progress/progress_estimator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QThread;
class QTimer;

namespace cvn {

class OperationProgressPanel;

namespace ui {
class Prompts;
}

// What the runner tells and asks of the window it belongs to.
struct CloudActionRunnerHooks {
    // The refusal and the failure boxes.
    std::function<ui::Prompts&()> prompts;
    // The status line's text; its tool tip becomes the same text.
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // The status line's tool tip alone, as plain text.
    std::function<void(const QString& text)> set_status_tooltip;
    // The status line: byte reports are delivered only while it exists.
    std::function<QObject*()> status_line;
    std::function<OperationProgressPanel&()> panel;
    // The pane's table, disabled while its action runs.
    std::function<void(PaneId pane, bool enabled)> set_table_enabled;
    // Both panes listed again after an action; each shows `outcome` in
    // place of its item count, so the relisting does not hide it at once.
    std::function<void(const QString& outcome, ui::StatusKind kind)> refresh_all;
};

class CloudActionRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int MONITOR_INTERVAL_MS = 1000;
    static constexpr char TITLE[] = "Cloud operation";
    static constexpr char BUSY[] = "Wait for the current cloud file operation to finish.";
    static constexpr char WAITING_NOTE[] =
        "Waiting for activity or the cloud response. Transfer continues; no timeout has been confirmed.";

    // `clock` is the workers' and the monitor's.
    explicit CloudActionRunner(CloudActionRunnerHooks hooks, MonotonicClock clock = steady_seconds,
                               QObject* parent = nullptr);

    // Runs `action` on a new worker for `pane`; refused with an information
    // box (and nullptr) while another action or an outside worker runs.
    CloudActionWorker* start(PaneId pane, CloudActionWorker::Action action,
                             const QString& description = QString::fromLatin1(CloudActionWorker::DEFAULT_DESCRIPTION));
    // An outside worker that writes to a named connection (a save-back
    // upload): no action starts until its thread finishes.
    void hold(QThread* worker);
    // An action or an outside worker is running.
    bool busy() const { return !workers_.isEmpty(); }
    // The running workers, actions and outside ones, until their threads finish.
    QList<QThread*> workers() const;
    // The running action's worker; null when none runs.
    CloudActionWorker* action_worker() const { return current_; }

private:
    void watch_activity();
    void completed(PaneId pane, CloudActionWorker* worker, const JobEnd& end);
    void forget(QThread* worker);

    const CloudActionRunnerHooks hooks_;
    const MonotonicClock clock_;
    // The one-at-a-time rule: every worker here blocks a new start.
    QList<QPointer<QThread>> workers_;
    QPointer<CloudActionWorker> current_;
    QTimer* monitor_ = nullptr;
};

}  // namespace cvn
