// The runner on its own, over a progress panel on widgets of its own and
// recording hooks: one action at a time (an outside save-back stand-in
// counts), what success, Cancel and a failure leave in the status line, the
// panel and boxes, and the activity monitor's tool tip on an injected clock.
#include "window/named_cloud/cloud_action_runner.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/ui/elided_path_label.h"
#include "support/fakes/blocking_gate.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_prompts.h"
#include "support/fixtures/test_main.h"
#include "window/progress/operation_progress_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

using namespace cvn;
using cvn::test::BlockingGate;
using cvn::test::FakeClock;
using cvn::test::FakePrompts;
using cvn::test::PromptRecord;

namespace {

const QString WAITING =
    QStringLiteral("Waiting for activity or the cloud response. Transfer continues; no timeout has been confirmed.");

struct RunnerFixture {
    RunnerFixture()
    {
        auto* row = new QHBoxLayout(&box);
        for (QWidget* widget : std::initializer_list<QWidget*>{label, eta, bar, cancel, status_line})
            row->addWidget(widget);
        panel = std::make_unique<OperationProgressPanel>(
            OperationProgressWidgets{label, eta, bar, cancel},
            OperationProgressHooks{.set_processing = [](bool) {},
                                   .show_status = [](const QString&, ui::StatusKind) {},
                                   .transfer_active = [] { return false; },
                                   .cloud_open_cancel = [] { return CancelFunction(); }},
            nullptr, steady_seconds, [](int, std::function<void()>) {});
        runner = std::make_unique<CloudActionRunner>(
            CloudActionRunnerHooks{
                .prompts = [this]() -> ui::Prompts& { return prompts; },
                .show_status =
                    [this](const QString& text, ui::StatusKind kind) {
                        status = text;
                        status_kind = kind;
                        tooltip = text;
                    },
                .set_status_tooltip = [this](const QString& text) { tooltip = text; },
                .status_line = [this]() -> QObject* { return status_line; },
                .panel = [this]() -> OperationProgressPanel& { return *panel; },
                .set_table_enabled = [this](PaneId pane, bool enabled) { tables.append({pane, enabled}); },
                .refresh_all =
                    [this](const QString& outcome, ui::StatusKind) {
                        ++refreshed;
                        kept_outcome = outcome;
                    }},
            clock.function());
    }

    ~RunnerFixture()
    {
        gate->release();
        for (QThread* worker : runner->workers())
            worker->wait();
    }

    // Starts an action that reports `text` and then waits at the gate.
    CloudActionWorker* start_held(const QString& text = QStringLiteral("step one"))
    {
        return runner->start(PaneId::Right, [gate = gate, text](ProgressReporter& report) {
            report(text);
            gate->pass();
            report(QStringLiteral("step two"));
        }, QStringLiteral("Moving to Cloud Trash: 2 item(s)"));
    }

    bool idle()
    {
        return QTest::qWaitFor([this] { return !runner->busy(); }, 20000);
    }

    FakeClock clock;
    FakePrompts prompts;
    std::shared_ptr<BlockingGate> gate = BlockingGate::create();
    QString status;
    ui::StatusKind status_kind = ui::StatusKind::success;
    QString tooltip;
    QList<std::pair<PaneId, bool>> tables;
    int refreshed = 0;
    QString kept_outcome;
    QWidget box;
    ui::ElidedPathLabel* label = new ui::ElidedPathLabel(&box);
    QLabel* eta = new QLabel(&box);
    QProgressBar* bar = new QProgressBar(&box);
    QPushButton* cancel = new QPushButton(&box);
    QLabel* status_line = new QLabel(&box);
    std::unique_ptr<OperationProgressPanel> panel;
    std::unique_ptr<CloudActionRunner> runner;
};

}  // namespace

class TestCloudActionRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void success_is_said_and_both_panes_relisted()
    {
        RunnerFixture fixture;
        const CloudActionWorker* worker = fixture.start_held();
        QVERIFY(worker);
        QCOMPARE(fixture.tables, (QList<std::pair<PaneId, bool>>{{PaneId::Right, false}}));
        QVERIFY(!fixture.cancel->isHidden());
        QTRY_COMPARE(fixture.status, QStringLiteral("step one"));
        fixture.gate->release();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.status, QStringLiteral("Moving to Cloud Trash: 2 item(s) — completed."));
        QCOMPARE(fixture.status_kind, ui::StatusKind::success);
        QCOMPARE(fixture.label->full_text(), QStringLiteral("Moving to Cloud Trash: 2 item(s) — completed"));
        QCOMPARE(fixture.tables.last(), std::pair(PaneId::Right, true));
        QCOMPARE(fixture.refreshed, 1);
        QCOMPARE(fixture.kept_outcome, fixture.status);
        QVERIFY(fixture.prompts.records().isEmpty());
    }

    // A second action, whether beside an action or beside a save-back upload
    // (an outside worker), changes nothing but says why.
    void one_action_at_a_time_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("beside an action") << false;
        QTest::newRow("beside a save-back upload") << true;
    }
    void one_action_at_a_time()
    {
        QFETCH(bool, outside);
        RunnerFixture fixture;
        std::unique_ptr<QThread> save_back;
        if (outside) {
            save_back.reset(QThread::create([gate = fixture.gate] { gate->pass(); }));
            fixture.runner->hold(save_back.get());
            save_back->start();
        } else {
            QVERIFY(fixture.start_held());
        }
        const auto tables = fixture.tables;
        bool second_ran = false;
        QVERIFY(!fixture.runner->start(PaneId::Left, [&](ProgressReporter&) { second_ran = true; }));
        QCOMPARE(fixture.prompts.records().size(), 1);
        const PromptRecord box = fixture.prompts.records().at(0);
        QCOMPARE(box.kind, PromptRecord::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Cloud operation"));
        QCOMPARE(box.text, QStringLiteral("Wait for the current cloud file operation to finish."));
        QCOMPARE(fixture.tables, tables);

        fixture.gate->release();
        QVERIFY(fixture.idle());
        if (save_back)
            save_back->wait();
        QVERIFY(!second_ran);
        // Once the first is gone, the next one starts.
        QVERIFY(fixture.runner->start(PaneId::Left, [](ProgressReporter&) {}));
        QVERIFY(fixture.idle());
    }

    void cancel_stops_without_a_box()
    {
        RunnerFixture fixture;
        QVERIFY(fixture.start_held());
        QTRY_COMPARE(fixture.status, QStringLiteral("step one"));
        fixture.panel->cancel_active_process();
        fixture.gate->release();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.status, QString::fromUtf8(CloudActionWorker::CANCELLED_TEXT));
        QCOMPARE(fixture.status_kind, ui::StatusKind::warning);
        QCOMPARE(fixture.label->full_text(), QStringLiteral("Moving to Cloud Trash: 2 item(s) — stopped"));
        QVERIFY(fixture.prompts.records().isEmpty());
        QCOMPARE(fixture.refreshed, 1);
    }

    void a_raw_service_error_shows_only_the_safe_text()
    {
        RunnerFixture fixture;
        QVERIFY(fixture.runner->start(PaneId::Left, [](ProgressReporter&) {
            throw s3::ServiceError("CopyObject", 500, "InternalError", "at https://key:secret@host/", "r-1");
        }, QStringLiteral("Renaming “a” to “b”")));
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.prompts.records().size(), 1);
        const PromptRecord box = fixture.prompts.records().at(0);
        QCOMPARE(box.kind, PromptRecord::Kind::Warning);
        QCOMPARE(box.title, QStringLiteral("Cloud operation"));
        QVERIFY2(!box.text.contains(QStringLiteral("secret")) && !box.text.contains(QStringLiteral("InternalError")),
                 qPrintable(box.text));
        QVERIFY(!box.text.isEmpty());
        QCOMPARE(fixture.status, box.text);
        QCOMPARE(fixture.status_kind, ui::StatusKind::failure);
        QCOMPARE(fixture.label->full_text(), QStringLiteral("Renaming “a” to “b” — stopped"));
    }

    void silence_brings_the_waiting_tooltip_and_progress_takes_it_away()
    {
        RunnerFixture fixture;
        QVERIFY(fixture.start_held(QStringLiteral("Permanently deleting: “<b>x</b>” (1/2)")));
        QTRY_COMPARE(fixture.status, QStringLiteral("Permanently deleting: “<b>x</b>” (1/2)"));
        // Four seconds of silence are not yet waiting.
        fixture.clock.advance(4.9);
        QTest::qWait(CloudActionRunner::MONITOR_INTERVAL_MS + 200);
        QCOMPARE(fixture.tooltip, fixture.status);
        fixture.clock.advance(0.1);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.tooltip, fixture.status + QLatin1Char('\n') + WAITING, 3000);
        fixture.gate->release();
        QVERIFY(fixture.idle());
        QVERIFY(!fixture.tooltip.contains(WAITING));
    }

    // An object's name is never read as markup, on the panel's label or in its tool tip.
    void names_read_as_text()
    {
        RunnerFixture fixture;
        const QString description = QStringLiteral("Renaming “<b>a</b>” to “b”");
        QVERIFY(fixture.runner->start(PaneId::Left, [](ProgressReporter&) {}, description));
        QCOMPARE(fixture.label->full_text(), description);
        QCOMPARE(fixture.label->textFormat(), Qt::PlainText);
        QVERIFY2(fixture.label->toolTip().contains(QStringLiteral("&lt;b&gt;a&lt;/b&gt;")),
                 qPrintable(fixture.label->toolTip()));
        QVERIFY(fixture.idle());
    }

    void bytes_reach_the_panel()
    {
        RunnerFixture fixture;
        QVERIFY(fixture.runner->start(PaneId::Left, [gate = fixture.gate](ProgressReporter& reporter) {
            reporter.bytes(QStringLiteral("Uploading file: “a”"), 3'000'000'000, 6'000'000'000);
            gate->pass();
        }));
        QTRY_COMPARE(fixture.bar->format(), QStringLiteral("50.0%"));
        QCOMPARE(fixture.label->full_text(), QStringLiteral("Uploading file: “a”"));
        fixture.gate->release();
        QVERIFY(fixture.idle());
    }
};

CVN_TEST_MAIN(TestCloudActionRunner)
#include "tst_cloud_action_runner.moc"
