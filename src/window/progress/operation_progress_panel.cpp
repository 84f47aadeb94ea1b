/*
 * Drives the name, time text, bar and Cancel button through the life of an operation. A begin
 * raises the generation and starts the estimator; percent and byte reports go through the
 * estimator, and the bar shows what it gives back. A finish stops the tick and the animation and
 * leaves a closing text. After a success a delayed reset returns the panel to rest, carrying its
 * generation so that it cannot clear a newer operation.
 */
#include "window/progress/operation_progress_panel.h"

#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/plain_tool_tip.h"

#include <QEasingCurve>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace cvn {
namespace {

// The bar's fill in percent whatever its range; 0 for the busy indicator.
int fill_percent(const QProgressBar& bar)
{
    const int span = bar.maximum() - bar.minimum();
    // The busy indicator is the range 0 to 0, which would otherwise divide by zero.
    if (span <= 0)
        return 0;
    // Widened before multiplying so that large ranges do not overflow. A byte bar at 437 of 1000
    // gives 43. The clamp also covers a bar that was reset, whose value Qt puts one below the
    // minimum.
    return std::clamp(int(qint64(bar.value() - bar.minimum()) * 100 / span), 0, 100);
}

}  // namespace

OperationProgressPanel::OperationProgressPanel(const OperationProgressWidgets& widgets,
                                               OperationProgressHooks hooks, QObject* parent,
                                               MonotonicClock clock, Scheduler schedule)
    : QObject(parent),
      widgets_(widgets),
      hooks_(std::move(hooks)),
      schedule_(std::move(schedule)),
      estimator_(std::move(clock)),
      tick_(new QTimer(this)),
      animation_(new QPropertyAnimation(widgets.operation_progress, "value", this))
{
    if (!schedule_) {
        schedule_ = [this](int delay_ms, std::function<void()> action) {
            QTimer::singleShot(delay_ms, this, std::move(action));
        };
    }
    // "%p%" is filled in with the bar's locale; percentages stay ASCII digits.
    widgets_.operation_progress->setLocale(QLocale::c());
    tick_->setObjectName(QStringLiteral("operation_tick"));
    tick_->setInterval(TICK_MS);
    // Asks the estimator again each second, so the time text can change even when no report
    // arrives.
    connect(tick_, &QTimer::timeout, this, &OperationProgressPanel::refresh_time_left);
    animation_->setObjectName(QStringLiteral("operation_animation"));
    animation_->setDuration(ANIMATION_MS);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(widgets_.btn_cancel_process, &QPushButton::clicked, this,
            &OperationProgressPanel::cancel_active_process);
}

void OperationProgressPanel::begin_operation_progress(const QString& name)
{
    // Clears the last operation's cancel, so a new one must be registered after this call, not
    // before it.
    cancel_callback_ = nullptr;
    widgets_.btn_cancel_process->setEnabled(true);
    widgets_.btn_cancel_process->hide();
    if (hooks_.set_processing)
        hooks_.set_processing(true);

    // Makes a reset still pending from the last operation void. If that one finished in generation
    // 3, its reset carries 3, finds 4 here and returns.
    ++generation_;
    stopped_shown_ = false;
    estimator_.begin();

    // An animation left running would go on writing values into the bar.
    animation_->stop();
    widgets_.operation_label->setText(name);
    widgets_.operation_label->setToolTip(ui::plain_tool_tip(name));
    widgets_.operation_eta_label->setText(QStringLiteral("Time unknown"));
    widgets_.operation_progress->setRange(0, 0);
    tick_->start();
}

void OperationProgressPanel::update_operation_progress(const QString& name, int percent)
{
    if (!estimator_.active())
        begin_operation_progress(name);
    widgets_.operation_label->setText(name);
    widgets_.operation_label->setToolTip(ui::plain_tool_tip(name));
    const int value = estimator_.report_percent(percent);
    // animate_bar_to() sets the range to 0 to 100, which would end the busy indicator, so a value
    // of 0 must not reach it.
    if (value > 0)
        animate_bar_to(value);
    refresh_time_left();
}

void OperationProgressPanel::update_operation_bytes(const QString& name, qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    if (!estimator_.active())
        begin_operation_progress(name);
    estimator_.report_bytes(done, total);
    widgets_.operation_label->setText(name);
    widgets_.operation_label->setToolTip(ui::plain_tool_tip(name));

    // Byte reports come often: the value is set directly, never animated.
    animation_->stop();
    QProgressBar* bar = widgets_.operation_progress;
    // Set on each report, because the bar may still be busy or in percent mode, and before the
    // value: QProgressBar ignores a value outside its range, such as 437 in 0 to 100.
    bar->setRange(0, BYTE_BAR_MAXIMUM);
    bar->setValue(estimator_.shown_tenths());
    // Qt's own %p gives whole percents only, so the text comes from the estimator.
    bar->setFormat(estimator_.shown_percent_text());
    refresh_time_left();
}

void OperationProgressPanel::finish_operation_progress(bool ok, const QString& name)
{
    cancel_callback_ = nullptr;
    widgets_.btn_cancel_process->hide();
    if (hooks_.set_processing)
        hooks_.set_processing(false);

    tick_->stop();
    animation_->stop();
    widgets_.operation_label->setText(name);
    widgets_.operation_label->setToolTip(ui::plain_tool_tip(name));
    QProgressBar* bar = widgets_.operation_progress;
    // Keep the fill a stopped byte-mode bar had, and give a bar that never left
    // its busy indicator a value, so "Stopped" is drawn on it.
    const int fill = fill_percent(*bar);
    // The fill had to be read before this: a byte bar at 437 of 1000 keeps 43, whereas 437 lies
    // outside the new range and would be lost.
    bar->setRange(0, 100);
    if (ok) {
        bar->setValue(100);
        bar->setFormat(QStringLiteral("100%"));
        widgets_.operation_eta_label->setText(QStringLiteral("Complete"));
    } else {
        bar->setValue(fill);
        bar->setFormat(QStringLiteral("Stopped"));
        widgets_.operation_eta_label->setText(QStringLiteral("Stopped"));
        stopped_shown_ = true;
        return;
    }
    // Captured by value, so the reset compares the generation of this finish with the one current
    // when it runs.
    const int generation = generation_;
    schedule_(RESET_DELAY_MS, [this, generation] { reset_operation_progress(generation); });
}

void OperationProgressPanel::dismiss_stopped()
{
    // Passing the current generation makes that check succeed; a running transfer can still turn
    // the reset away.
    if (stopped_shown_)
        reset_operation_progress(generation_);
}

void OperationProgressPanel::reset_operation_progress(int generation)
{
    if (generation != generation_)
        return;
    // Returns before stopped_shown_ is cleared, so a dismissal refused during a transfer can be
    // repeated later.
    if (hooks_.transfer_active && hooks_.transfer_active())
        return;
    stopped_shown_ = false;
    estimator_.clear();
    cancel_callback_ = nullptr;
    widgets_.operation_label->setText(QStringLiteral("No active process"));
    widgets_.operation_label->setToolTip(QString());
    widgets_.operation_eta_label->setText(QStringLiteral("Ready"));
    QProgressBar* bar = widgets_.operation_progress;
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("Ready"));
}

void OperationProgressPanel::cancel_active_process()
{
    // Also covers direct calls: until the next begin enables the button again, a second cancel
    // does nothing.
    if (!widgets_.btn_cancel_process->isEnabled())
        return;
    // Works on a copy, because a cancel that finishes the operation at once clears
    // cancel_callback_ while the function is still running.
    CancelFunction cancel = cancel_callback_;
    // Only a fallback: a registered cancel wins. The hook may return an empty function, hence the
    // second test.
    if (!cancel && hooks_.cloud_open_cancel)
        cancel = hooks_.cloud_open_cancel();
    if (!cancel)
        return;
    // The texts go first: a cancel that ends its operation at once (and so
    // finishes the panel) must not be overwritten by "Cancelling…".
    widgets_.btn_cancel_process->setEnabled(false);
    if (hooks_.show_status)
        hooks_.show_status(QStringLiteral("Cancelling… waiting for the current step to finish safely."),
                           ui::StatusKind::warning);
    widgets_.operation_label->setText(QStringLiteral("Cancelling…"));
    cancel();
}

void OperationProgressPanel::set_operation_cancel_callback(CancelFunction cancel)
{
    cancel_callback_ = std::move(cancel);
    // An empty function hides the button again.
    widgets_.btn_cancel_process->setVisible(static_cast<bool>(cancel_callback_));
}

void OperationProgressPanel::refresh_time_left()
{
    // Without an estimate the text already shown stays, such as "Time unknown" after a begin.
    const std::optional<TimeLeftText> left = estimator_.time_left();
    if (!left)
        return;
    widgets_.operation_eta_label->setText(left->text);
    // The tooltip is optional on its own; without one, the previous tooltip stays.
    if (left->tooltip)
        widgets_.operation_eta_label->setToolTip(*left->tooltip);
}

void OperationProgressPanel::animate_bar_to(int value)
{
    QProgressBar* bar = widgets_.operation_progress;
    // Read before the range changes, so a bar coming from byte mode at 437 of 1000 moves on from
    // 43 instead of jumping. A report that interrupts an animation likewise starts from the fill
    // reached so far.
    const int from = fill_percent(*bar);
    animation_->stop();
    bar->setRange(0, 100);
    bar->setFormat(QStringLiteral("%p%"));
    animation_->setStartValue(from);
    animation_->setEndValue(value);
    animation_->start();
}

}  // namespace cvn
