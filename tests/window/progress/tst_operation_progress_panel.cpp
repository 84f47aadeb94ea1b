// The progress panel on its own widgets, a fake clock and a hand-run reset timer.
#include "window/progress/operation_progress_panel.h"

#include "cvn/ui/elided_path_label.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/progress_steps.h"
#include "support/fixtures/test_main.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

using namespace cvn;
using namespace cvn::test;

namespace {

// A stand-in for a worker that offers cancel.
class CancellableWorker : public QObject {
    Q_OBJECT
public:
    // Counts its calls, so a test can tell one cancel from none or several.
    void cancel() { ++cancels; }
    int cancels = 0;
};

// The panel's widgets in a shown box, the hooks recorded, and every scheduled
// reset kept for the test to run.
struct PanelFixture {
    // The delay is kept beside the action so that a case can check when the reset was due as well
    // as run it.
    struct Scheduled {
        int delay_ms;
        std::function<void()> action;
    };

    PanelFixture()
    {
        auto* row = new QHBoxLayout(&box);
        for (QWidget* widget : std::initializer_list<QWidget*>{label, eta, bar, cancel})
            row->addWidget(widget);
        // The texts and the bar are put in the resting state by hand. The row with 0 of 0 bytes
        // relies on this, since it expects to find them untouched.
        label->setText("No active process");
        eta->setText("Ready");
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setFormat("Ready");
        // Hidden explicitly, so that showing the box does not bring the button up with it.
        cancel->hide();
        // isVisible() is true only when the parents are shown too, and a mouse click needs a
        // visible button.
        box.show();

        OperationProgressHooks hooks;
        hooks.set_processing = [this](bool on) { processing.append(on); };
        // Keeps just the latest text; the kind of status is not recorded.
        hooks.show_status = [this](const QString& text, cvn::ui::StatusKind) { status = text; };
        // Read at the time of the call, so a case can start or end a transfer between scheduling a
        // reset and running it.
        hooks.transfer_active = [this] { return transfer_active; };
        hooks.cloud_open_cancel = [this] { return cloud_open_cancel; };
        panel = std::make_unique<OperationProgressPanel>(
            OperationProgressWidgets{label, eta, bar, cancel}, hooks, nullptr, clock.function(),
            [this](int delay_ms, std::function<void()> action) {
                // Takes the place of a real timer: the action waits in the list until a test calls
                // it, however late and in whatever state it likes.
                scheduled.append({delay_ms, std::move(action)});
            });
    }

    // Ends a running bar animation at once, as 350 ms would.
    void settle_animation()
    {
        // Moving the current time to the full duration sets the end value and stops the animation,
        // so the cases need not wait for it.
        QPropertyAnimation& animation = panel->operation_animation();
        if (animation.state() == QAbstractAnimation::Running)
            animation.setCurrentTime(animation.duration());
    }

    // Replays a script of reports. The clock is set before each step because the panel takes its
    // times from it, and the estimates depend on the gaps between the steps.
    void run(const ProgressSteps& steps)
    {
        for (const ProgressStep& step : steps) {
            clock.set(step.at);
            switch (step.kind) {
            case ProgressStep::begin:
                panel->begin_operation_progress("Copying");
                break;
            case ProgressStep::percent:
                panel->update_operation_progress("Copying", int(step.value));
                break;
            case ProgressStep::bytes:
                panel->update_operation_bytes("Copying", step.value, step.total);
                break;
            case ProgressStep::tick:
                // Called directly in place of the panel's one-second timer, so the script decides
                // when a tick happens.
                panel->refresh_time_left();
                break;
            }
        }
        // Without this the bar would still be on its way to a percentage when the caller reads it.
        settle_animation();
    }

    // Declared before the panel, which is given a function of this clock.
    FakeClock clock;
    QWidget box;
    // This and the next three widgets are children of box, which deletes them.
    cvn::ui::ElidedPathLabel* label = new cvn::ui::ElidedPathLabel(&box, Qt::ElideRight);
    QLabel* eta = new QLabel(&box);
    QProgressBar* bar = new QProgressBar(&box);
    QPushButton* cancel = new QPushButton("Cancel", &box);
    QList<bool> processing;
    QString status;
    bool transfer_active = false;
    // Empty by default, meaning no cloud open is there to be cancelled.
    CancelFunction cloud_open_cancel;
    QList<Scheduled> scheduled;
    // Declared last and so destroyed first, before the widgets, the clock and the lists its hooks
    // write to.
    std::unique_ptr<OperationProgressPanel> panel;
};

// Planted on the label before the steps run, so that a tooltip left alone can be told from one
// that was cleared or rewritten.
const QString UNCHANGED_TOOLTIP = QStringLiteral("(the tooltip before)");
const QString ALL_BYTES = QStringLiteral("All bytes were processed; waiting for the operation to finish.");
const QString APPROXIMATE =
    QStringLiteral("Approximate time based on recent transfer speed; finalizing may take longer.");
const QString PAUSED = QStringLiteral("No recent transfer progress; the estimate is paused.");

}  // namespace

class TestOperationProgressPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shows_reports_data()
    {
        QTest::addColumn<ProgressSteps>("steps");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<QString>("eta_tooltip");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("bar_text");

        // 20 MB in the 2 s between the samples is 10 MB/s, so the remaining 70 MB take 7 s. The
        // rows below build on these steps.
        const ProgressSteps ten_then_thirty{begin_at(0), bytes_at(1, 10 * MB, 100 * MB),
                                            bytes_at(3, 30 * MB, 100 * MB)};

        // A maximum of 0 is how QProgressBar shows a busy indicator, and its text is then empty. 0
        // % says nothing about the pace, so the time stays unknown.
        QTest::newRow("0 % keeps the busy indicator")
            << ProgressSteps{percent_at(0, 0)} << "Copying" << "Time unknown" << UNCHANGED_TOOLTIP << 0 << 0
            << "";
        QTest::newRow("150 % is clamped to complete")
            << ProgressSteps{percent_at(0, 150)} << "Copying" << "Complete" << UNCHANGED_TOOLTIP << 100 << 100
            << "100%";
        // The share alone would give 2 s × 90 / 10 = 18 s, but this early the panel still holds
        // the estimate back.
        QTest::newRow("10 % after 2 s")
            << ProgressSteps{begin_at(0), percent_at(2, 10)} << "Copying" << "Estimating…" << UNCHANGED_TOOLTIP
            << 100 << 10 << "10%";
        // 10 s for 5 % leaves 10 × 95 / 5 = 190 s, shown as 3m 10s.
        QTest::newRow("5 % after 10 s")
            << ProgressSteps{begin_at(0), percent_at(10, 5)} << "Copying" << "≈ 3m 10s left" << UNCHANGED_TOOLTIP
            << 100 << 5 << "5%";
        // A total of 0 gives no share to show, so the report does not even begin an operation:
        // label, time and bar stay at rest.
        QTest::newRow("0 of 0 bytes is ignored")
            << ProgressSteps{bytes_at(0, 0, 0)} << "No active process" << "Ready" << UNCHANGED_TOOLTIP << 100 << 0
            << "Ready";
        // The byte count is cut to the total, but the bar stops at 999 of 1000. That leaves 100 %
        // for the finish, since the operation may have work left after its last byte.
        QTest::newRow("120 of 100 bytes counts as all")
            << ProgressSteps{bytes_at(1, 120, 100)} << "Copying" << "Finishing…" << ALL_BYTES << 1000 << 999
            << "99.9%";
        QTest::newRow("10 MB at 1 s, 30 MB at 3 s of 100 MB")
            << ten_then_thirty << "Copying" << "≈ 7s left" << APPROXIMATE << 1000 << 300 << "30.0%";
        // The last progress was at 3 s and the tick comes at 19 s. The estimate is withdrawn,
        // while the bar keeps its 300 of 1000.
        QTest::newRow("16 s without progress")
            << (ProgressSteps(ten_then_thirty) << tick_at(19)) << "Copying" << "Waiting…" << PAUSED << 1000 << 300
            << "30.0%";
        // The samples at 1, 3 and 20 s give 30 MB in 19 s: 60 MB take 38 s.
        QTest::newRow("progress after waiting brings the estimate back")
            << (ProgressSteps(ten_then_thirty) << tick_at(19) << bytes_at(20, 40 * MB, 100 * MB)) << "Copying"
            << "≈ 38s left" << APPROXIMATE << 1000 << 400 << "40.0%";
        // Byte reports use a bar of 1000 steps, so 425 of 1000 bytes keeps its half percent. A
        // single sample gives no speed yet, hence no estimate and an untouched tooltip.
        QTest::newRow("42.5 % of the bytes")
            << ProgressSteps{bytes_at(1, 425, 1000)} << "Copying" << "Estimating…" << UNCHANGED_TOOLTIP << 1000
            << 425 << "42.5%";
        // 20 bytes in 2 s is 10 per second, and the 25 left take 2.5 s. Halves go to the even
        // number, so this shows 2. The bar gets 30 / 55 of 1000, rounded to 545.
        QTest::newRow("2.5 s left shows 2s")
            << ProgressSteps{begin_at(0), bytes_at(1, 10, 55), bytes_at(3, 30, 55)} << "Copying" << "≈ 2s left"
            << APPROXIMATE << 1000 << 545 << "54.5%";
        // The partner of the row above: 35 bytes at 10 per second take 3.5 s, shown as 4. Rounding
        // halves up would break the row above, and cutting them off would break this one. 30 / 65
        // of 1000 is 461.5 and a little more, so the bar shows 462.
        QTest::newRow("3.5 s left shows 4s")
            << ProgressSteps{begin_at(0), bytes_at(1, 10, 65), bytes_at(3, 30, 65)} << "Copying" << "≈ 4s left"
            << APPROXIMATE << 1000 << 462 << "46.2%";
    }

    void shows_reports()
    {
        QFETCH(ProgressSteps, steps);
        QFETCH(QString, label);
        QFETCH(QString, eta);
        QFETCH(QString, eta_tooltip);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, bar_text);

        PanelFixture f;
        f.eta->setToolTip(UNCHANGED_TOOLTIP);
        f.run(steps);
        // Compares the full text, because the label may shorten what it draws to fit its width.
        QCOMPARE(f.label->full_text(), label);
        QCOMPARE(f.eta->text(), eta);
        QCOMPARE(f.eta->toolTip(), eta_tooltip);
        QCOMPARE(f.bar->minimum(), 0);
        QCOMPARE(f.bar->maximum(), maximum);
        // A busy bar has no meaningful value, so the rows with a maximum of 0 skip this check.
        if (maximum > 0)
            QCOMPARE(f.bar->value(), value);
        QCOMPARE(f.bar->text(), bar_text);
    }

    // No begin_operation_progress() call comes first: the report itself has to raise the
    // generation, switch processing on and start the tick.
    void first_report_begins_the_operation()
    {
        PanelFixture f;
        f.clock.set(7);
        f.panel->update_operation_progress("Moving to Trash", 20);
        QCOMPARE(f.panel->operation_generation(), 1);
        QCOMPARE(f.label->full_text(), "Moving to Trash");
        QCOMPARE(f.label->toolTip(), "Moving to Trash");
        QCOMPARE(f.processing, QList<bool>{true});
        QVERIFY(f.panel->operation_tick().isActive());
        QCOMPARE(f.panel->operation_tick().interval(), 1000);
        // The operation started at the report: 3 s later 20 % gives 12 s left.
        f.clock.set(10);
        // No new report is given; the tick works the time out again from the last percentage and
        // the clock: 3 s × 80 / 20.
        f.panel->refresh_time_left();
        QCOMPARE(f.eta->text(), "≈ 12s left");
    }

    void percentage_steps_are_animated()
    {
        PanelFixture f;
        f.panel->begin_operation_progress("Compressing");
        f.panel->update_operation_progress("Compressing", 30);
        QPropertyAnimation& animation = f.panel->operation_animation();
        QCOMPARE(animation.state(), QAbstractAnimation::Running);
        QCOMPARE(animation.duration(), 350);
        QCOMPARE(animation.easingCurve().type(), QEasingCurve::OutCubic);
        QCOMPARE(animation.startValue().toInt(), 0);
        QCOMPARE(animation.endValue().toInt(), 30);
        // Brought to its end first, so that the next step starts from 30 and not from a value
        // partway there.
        f.settle_animation();
        f.panel->update_operation_progress("Compressing", 60);
        QCOMPARE(animation.startValue().toInt(), 30);
        // A byte report stops the animation and sets the bar at once.
        f.panel->update_operation_bytes("Compressing", 70, 100);
        QCOMPARE(animation.state(), QAbstractAnimation::Stopped);
        // The byte report also changes the scale: 70 of 100 bytes is 700 of 1000.
        QCOMPARE(f.bar->value(), 700);
    }

    void finish_shows_the_outcome_data()
    {
        QTest::addColumn<ProgressSteps>("steps");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("bar_text");
        QTest::addColumn<QString>("eta");
        QTest::newRow("success") << ProgressSteps{percent_at(0, 40)} << true << 100 << "100%" << "Complete";
        QTest::newRow("failure keeps the value") << ProgressSteps{percent_at(0, 40)} << false << 40 << "Stopped"
                                                 << "Stopped";
        // The fill is carried over to the 0 to 100 scale that finishing puts back: 425 of 1000
        // becomes 42.
        QTest::newRow("failure in byte mode keeps the fill")
            << ProgressSteps{bytes_at(0, 425, 1000)} << false << 42 << "Stopped" << "Stopped";
        // Beginning leaves the bar busy with a maximum of 0. Finishing has to restore the normal
        // range, or the text would stay empty instead of reading Stopped.
        QTest::newRow("failure before any report still reads Stopped")
            << ProgressSteps{begin_at(0)} << false << 0 << "Stopped" << "Stopped";
    }

    void finish_shows_the_outcome()
    {
        QFETCH(ProgressSteps, steps);
        QFETCH(bool, ok);
        QFETCH(int, value);
        QFETCH(QString, bar_text);
        QFETCH(QString, eta);

        PanelFixture f;
        f.run(steps);
        // Set after the steps, because beginning an operation drops any cancel function set before
        // it.
        f.panel->set_operation_cancel_callback([] {});
        f.panel->finish_operation_progress(ok, "Copied");
        QCOMPARE(f.label->full_text(), "Copied");
        QCOMPARE(f.label->toolTip(), "Copied");
        QCOMPARE(f.bar->maximum(), 100);
        QCOMPARE(f.bar->value(), value);
        QCOMPARE(f.bar->text(), bar_text);
        QCOMPARE(f.eta->text(), eta);
        QVERIFY(!f.panel->has_operation_cancel_callback());
        QVERIFY(f.cancel->isHidden());
        // One switch on and one switch off: a repeated call in either direction would make the
        // list longer.
        QCOMPARE(f.processing, (QList<bool>{true, false}));
        QVERIFY(!f.panel->operation_tick().isActive());
        // Only a success goes back to rest by itself; a stopped one waits for the user.
        QCOMPARE(f.scheduled.size(), ok ? 1 : 0);
        // The delay is only checked, not waited for; the action stays in the list.
        if (ok)
            QCOMPARE(f.scheduled.front().delay_ms, 2500);
    }

    void a_stopped_operation_stays_until_dismissed()
    {
        PanelFixture f;
        // Dismissing a running or completed operation changes nothing.
        f.panel->begin_operation_progress("Copying");
        f.panel->dismiss_stopped();
        QCOMPARE(f.eta->text(), "Time unknown");
        f.panel->finish_operation_progress(true, "Copied");
        f.panel->dismiss_stopped();
        QCOMPARE(f.eta->text(), "Complete");

        // The reset of the completed operation is still in the list and has not run, so the return
        // to rest below can come only from dismiss_stopped().
        f.panel->begin_operation_progress("Copying");
        f.panel->finish_operation_progress(false, "Upload failed");
        QCOMPARE(f.eta->text(), "Stopped");
        f.panel->dismiss_stopped();
        QCOMPARE(f.label->full_text(), "No active process");
        QCOMPARE(f.eta->text(), "Ready");
        QCOMPARE(f.bar->text(), "Ready");
    }

    void reset_returns_to_rest()
    {
        PanelFixture f;
        f.panel->update_operation_bytes("Uploading", 50, 100);
        f.panel->finish_operation_progress(true, "Uploading");
        // Runs the reset by hand, as the timer would after its delay.
        f.scheduled.takeFirst().action();
        QCOMPARE(f.label->full_text(), "No active process");
        QCOMPARE(f.label->toolTip(), "");
        QCOMPARE(f.eta->text(), "Ready");
        QCOMPARE(f.bar->maximum(), 100);
        QCOMPARE(f.bar->value(), 0);
        QCOMPARE(f.bar->text(), "Ready");
        // At rest the tick has nothing to write, and the next report begins anew.
        f.panel->refresh_time_left();
        QCOMPARE(f.eta->text(), "Ready");
        f.panel->update_operation_progress("Next", 10);
        // The byte report began the first operation and this report the second, so the reset must
        // have ended the first one for good.
        QCOMPARE(f.panel->operation_generation(), 2);
        QCOMPARE(f.eta->text(), "Estimating…");
    }

    void an_old_reset_spares_the_next_operation()
    {
        PanelFixture f;
        f.panel->begin_operation_progress("A");
        f.panel->finish_operation_progress(true, "A");
        f.clock.advance(1);
        f.panel->begin_operation_progress("B");
        // The reset scheduled for A comes due while B is running. It has to see that another
        // operation has begun since and leave the label, the bar and the tick to B.
        f.scheduled.takeFirst().action();
        QCOMPARE(f.label->full_text(), "B");
        QCOMPARE(f.eta->text(), "Time unknown");
        QCOMPARE(f.bar->maximum(), 0);
        QVERIFY(f.panel->operation_tick().isActive());
    }

    void no_reset_while_a_transfer_is_active()
    {
        PanelFixture f;
        f.panel->update_operation_progress("Transfer", 30);
        f.panel->begin_operation_progress("Moving to Trash");
        f.panel->finish_operation_progress(true, "Moving to Trash");
        // Set after the reset was scheduled and before it runs, so the hook has to be asked when
        // the reset comes due; an answer taken at the finish would be out of date.
        f.transfer_active = true;
        f.scheduled.takeFirst().action();
        QCOMPARE(f.label->full_text(), "Moving to Trash");
        QCOMPARE(f.eta->text(), "Complete");
        // The transfer's next report takes the panel over without a new begin.
        f.panel->update_operation_progress("Transfer", 50);
        QCOMPARE(f.label->full_text(), "Transfer");
        // Still 2: the transfer's first report began one operation and the move to Trash the
        // other, and the last report added none.
        QCOMPARE(f.panel->operation_generation(), 2);
    }

    void cancel_runs_once_and_disables_the_button()
    {
        PanelFixture f;
        int calls = 0;
        f.panel->begin_operation_progress("Copying");
        f.panel->set_operation_cancel_callback([&calls] { ++calls; });
        QVERIFY(f.cancel->isVisible());
        QVERIFY(f.panel->has_operation_cancel_callback());
        QTest::mouseClick(f.cancel, Qt::LeftButton);
        // The first click disables the button, so Qt ignores this one. The direct call after it
        // gets past the button, so the panel itself has to remember that it has already cancelled.
        QTest::mouseClick(f.cancel, Qt::LeftButton);
        f.panel->cancel_active_process();
        QCOMPARE(calls, 1);
        QVERIFY(!f.cancel->isEnabled());
        QCOMPARE(f.status, "Cancelling… waiting for the current step to finish safely.");
        QCOMPARE(f.label->full_text(), "Cancelling…");
        // The operation still owns its Cancel until it finishes.
        QVERIFY(f.panel->has_operation_cancel_callback());
        f.panel->begin_operation_progress("Next");
        // Beginning anew clears all that the cancel left behind: the button is enabled again but
        // hidden, because the new operation has not offered a cancel function yet.
        QVERIFY(f.cancel->isEnabled());
        QVERIFY(f.cancel->isHidden());
        QVERIFY(!f.panel->has_operation_cancel_callback());
    }

    // Neither the operation nor the cloud open hook offers a cancel function. The panel must then
    // not claim to be cancelling, so the button, the status and the label stay as they were.
    void cancel_without_a_cancel_function_does_nothing()
    {
        PanelFixture f;
        f.panel->begin_operation_progress("Compressing");
        f.panel->cancel_active_process();
        QVERIFY(f.cancel->isEnabled());
        QCOMPARE(f.status, "");
        QCOMPARE(f.label->full_text(), "Compressing");
    }

    void cancel_reaches_a_running_cloud_open()
    {
        PanelFixture f;
        int calls = 0;
        // The operation sets no cancel function of its own, so the request has to go through the
        // cloud_open_cancel hook.
        f.cloud_open_cancel = [&calls] { ++calls; };
        f.panel->begin_operation_progress("Opening report.pdf");
        f.panel->cancel_active_process();
        QCOMPARE(calls, 1);
        QCOMPARE(f.label->full_text(), "Cancelling…");
    }

    void cancel_never_reaches_a_deleted_worker()
    {
        PanelFixture f;
        auto worker = std::make_unique<CancellableWorker>();
        f.panel->begin_operation_progress("Downloading");
        f.panel->set_operation_cancel_callback(guarded_cancel(worker.get()));
        f.panel->cancel_active_process();
        // Shows first that the guarded function does reach a living worker, so the second half
        // does not pass merely because it never calls anything.
        QCOMPARE(worker->cancels, 1);

        f.panel->begin_operation_progress("Downloading again");
        f.panel->set_operation_cancel_callback(guarded_cancel(worker.get()));
        // The worker is deleted between handing over the function and using it. The cancel must
        // then touch nothing of the worker, while the label still changes as for any other cancel.
        worker.reset();
        f.panel->cancel_active_process();
        QCOMPARE(f.label->full_text(), "Cancelling…");
    }
};

CVN_TEST_MAIN(TestOperationProgressPanel)
#include "tst_operation_progress_panel.moc"
