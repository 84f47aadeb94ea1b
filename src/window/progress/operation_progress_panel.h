// The window's one progress area: the running operation's name, a bar driven
// by percentages or measured bytes, the time left and one Cancel button. The
// widgets belong to the window's layout; this class drives them and holds the
// panel's state. GUI thread only: workers report through queued signals.
#pragma once

#include "cvn/ui/theme.h"
#include "window/progress/progress_estimator.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QTimer;

namespace cvn {

namespace ui {
class ElidedPathLabel;
}  // namespace ui

// What Cancel calls: asks the running operation to stop at its next safe
// point. Must not throw; it runs on the GUI thread.
using CancelFunction = std::function<void()>;

// A cancel function that reaches `worker` only while it exists, so a Cancel
// pressed after the worker was deleted does nothing.
template <class Worker>
CancelFunction guarded_cancel(Worker* worker)
{
    return [guard = QPointer<Worker>(worker)] {
        if (guard)
            guard->cancel();
    };
}

struct OperationProgressWidgets {
    ui::ElidedPathLabel* operation_label = nullptr;
    QLabel* operation_eta_label = nullptr;
    QProgressBar* operation_progress = nullptr;
    QPushButton* btn_cancel_process = nullptr;
};

// The window's parts that the panel reaches; each may be left empty.
struct OperationProgressHooks {
    // The status line's busy (true) or normal look.
    std::function<void(bool processing)> set_processing;
    // A message in the status line.
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // A transfer job holds the panel, so a finished operation keeps its texts.
    std::function<bool()> transfer_active;
    // The running cloud-file open's cancel, for a Cancel pressed while nothing
    // registered one; empty when no open runs.
    std::function<CancelFunction()> cloud_open_cancel;
};

class OperationProgressPanel : public QObject {
    Q_OBJECT

public:
    // Runs `action` once, `delay_ms` later, unless the panel is gone by then.
    using Scheduler = std::function<void(int delay_ms, std::function<void()> action)>;

    static constexpr int TICK_MS = 1000;
    static constexpr int ANIMATION_MS = 350;
    static constexpr int RESET_DELAY_MS = 2500;
    // Byte mode runs the bar in tenths of a percent.
    static constexpr int BYTE_BAR_MAXIMUM = 1000;

    // The widgets must outlive the panel (they are its siblings in the window).
    // Without a scheduler the reset runs on a single-shot timer tied to the panel.
    OperationProgressPanel(const OperationProgressWidgets& widgets, OperationProgressHooks hooks,
                           QObject* parent = nullptr, MonotonicClock clock = steady_seconds,
                           Scheduler schedule = {});

    // Starts a new operation: busy bar, "Time unknown", no Cancel button.
    void begin_operation_progress(const QString& name);
    // Percentage progress; begins the operation first when none is shown. A
    // report of 0 keeps the busy indicator.
    void update_operation_progress(const QString& name, int percent);
    void show_operation_progress(const QString& name, int percent) { update_operation_progress(name, percent); }
    // Byte progress; ignored when the total is 0 or less, otherwise begins the
    // operation first when none is shown.
    void update_operation_bytes(const QString& name, qint64 done, qint64 total);
    // Ends the operation. "Complete" resets the panel 2.5 s later unless
    // another operation began or a transfer holds the panel; "Stopped" stays
    // until the next begin or dismiss_stopped(), so a failure is not missed.
    void finish_operation_progress(bool ok, const QString& name);
    // The user has seen a stopped operation: the panel goes to rest. Nothing
    // happens while an operation runs or after one that completed.
    void dismiss_stopped();
    // The Cancel button: calls the registered cancel function (or the running
    // cloud-file open's) once and disables the button until the next begin.
    void cancel_active_process();

    // Registers what Cancel calls for the operation that just began, and shows
    // the button. Begin and finish clear it.
    void set_operation_cancel_callback(CancelFunction cancel);
    // An operation with a Cancel button is running.
    bool has_operation_cancel_callback() const { return static_cast<bool>(cancel_callback_); }

    // Rewrites the time-left text; the one-second tick and every report run it.
    void refresh_time_left();

    int operation_generation() const { return generation_; }
    const QTimer& operation_tick() const { return *tick_; }
    QPropertyAnimation& operation_animation() const { return *animation_; }

private:
    void reset_operation_progress(int generation);
    void animate_bar_to(int value);

    OperationProgressWidgets widgets_;
    OperationProgressHooks hooks_;
    Scheduler schedule_;
    ProgressEstimator estimator_;
    CancelFunction cancel_callback_;
    int generation_ = 0;
    bool stopped_shown_ = false;
    QTimer* tick_;
    QPropertyAnimation* animation_;
};

}  // namespace cvn
