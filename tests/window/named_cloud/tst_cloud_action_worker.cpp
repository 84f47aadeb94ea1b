// The named-cloud action worker on its own: how it ends (a refusal's text,
// safe_error's text, the cancel text), a cancel that reaches a request the
// server holds, a finished action that a late cancel leaves finished, the
// repeat rule for progress text, and the activity fields read while written.
#include "window/named_cloud/cloud_action_worker.h"

#include "transfers/skipped_entries.h"

#include "cvn/s3/s3_errors.h"
#include "storage/connections/cloud_write_error.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/held_requests.h"
#include "transfers/skipped_entries.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace cvn;
using cvn::test::FakeClock;

namespace {

const QString CANCELLED = QString::fromUtf8(CloudActionWorker::CANCELLED_TEXT);

// Runs the worker to its end and gives that end.
JobEnd run(CloudActionWorker& worker)
{
    QSignalSpy ended(&worker, &Job::ended);
    worker.start();
    if (!ended.wait(20000))
        return JobEnd::failure(JobErrorKind::other, QStringLiteral("never ended"));
    worker.wait();
    return ended.at(0).at(0).value<JobEnd>();
}

}  // namespace

class TestCloudActionWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ends_with_the_users_text_data()
    {
        QTest::addColumn<std::function<void()>>("failure");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("message");
        QTest::newRow("a refusal, unchanged")
            << std::function<void()>([] { throw CloudWriteError(QStringLiteral("Destination already exists.")); })
            << false << "Destination already exists.";
        QTest::newRow("a raw service error, as safe_error says it")
            << std::function<void()>([] {
                   throw s3::ServiceError("PutObject", 403, "AccessDenied", "secret-key-id AKIA123 denied", "req-9");
               })
            << false << "Access was denied or credentials expired. Check scoped permissions and reconnect.";
        QTest::newRow("a provider's cancel, as the action's")
            << std::function<void()>([] { throw OperationCancelled(); }) << true << CANCELLED;
        QTest::newRow("a transfer's list of the entries it left out, unchanged")
            << std::function<void()>([] { throw SkippedEntriesError(QStringLiteral("Copied; 1 entry was left out: “fifo”")); })
            << false << "Copied; 1 entry was left out: “fifo”";
        QTest::newRow("an upload the cancel left open keeps its word")
            << std::function<void()>([] { throw s3::UploadLeftOpen(); }) << true
            << QString::fromUtf8(s3::UploadLeftOpen().what());
    }
    void ends_with_the_users_text()
    {
        QFETCH(std::function<void()>, failure);
        QFETCH(bool, cancelled);
        QFETCH(QString, message);
        CloudActionWorker worker([failure](ProgressReporter&) { failure(); }, QStringLiteral("Renaming"));
        const JobEnd end = run(worker);
        QVERIFY(!end.succeeded());
        QCOMPARE(end.cancelled(), cancelled);
        QCOMPARE(end.message(), message);
    }

    // The action had already done its work when the Cancel came: reporting
    // that as stopped would hide a change that was made.
    void a_cancel_after_the_action_returned_leaves_it_done()
    {
        CloudActionWorker* self = nullptr;
        bool ran = false;
        CloudActionWorker worker(
            [&](ProgressReporter&) {
                ran = true;
                self->cancel();
            },
            QStringLiteral("Creating folder “a”"));
        self = &worker;
        const JobEnd end = run(worker);
        QVERIFY(ran);
        QVERIFY2(end.succeeded(), qPrintable(end.message()));
        QCOMPARE(worker.success_message(), QStringLiteral("Creating folder “a” — completed."));
    }

    void a_cancel_before_the_action_runs_it_not()
    {
        bool ran = false;
        CloudActionWorker worker([&](ProgressReporter&) { ran = true; });
        worker.cancel();
        const JobEnd end = run(worker);
        QVERIFY(end.cancelled());
        QCOMPARE(end.message(), CANCELLED);
        QVERIFY(!ran);
    }

    // The server holds the folder's PUT and never answers on its own: the
    // cancel must end the request itself, not wait for an answer.
    void a_cancel_ends_a_request_the_server_holds()
    {
        test::WritableConnection connection(QStringLiteral("s3"));
        test::HeldRequests held(connection.server(), {.method = "PUT"});
        ConnectionStore& store = *connection.store;
        const QString id = connection.id;
        CloudActionWorker worker([&store, id](ProgressReporter& reporter) {
            store.provider(id)->create_folder(QStringLiteral("held"), {}, {}, false, reporter.context());
        });
        QSignalSpy ended(&worker, &Job::ended);
        worker.start();
        QVERIFY(held.wait_for(1));
        QElapsedTimer since_cancel;
        since_cancel.start();
        worker.cancel();
        QVERIFY(ended.wait(3000));
        QVERIFY2(since_cancel.elapsed() < 1000, qPrintable(QString::number(since_cancel.elapsed())));
        QCOMPARE(ended.at(0).at(0).value<JobEnd>().message(), CANCELLED);
        worker.wait();
        held.release();
    }

    void repeated_text_within_a_fifth_of_a_second_is_reported_once()
    {
        FakeClock clock;
        CloudActionWorker worker(
            [&clock](ProgressReporter& report) {
                report(QStringLiteral("Uploading a"));
                clock.advance(0.1);
                report(QStringLiteral("Uploading a"));
                clock.advance(0.25);
                report(QStringLiteral("Uploading a"));
                report(QStringLiteral("Uploading b"));
            },
            QStringLiteral("Uploading"), clock.function());
        QSignalSpy progress(&worker, &CloudActionWorker::progress);
        QVERIFY(run(worker).succeeded());
        QStringList said;
        for (const QList<QVariant>& signal : std::as_const(progress))
            said.append(signal.at(0).toString());
        QCOMPARE(said, QStringList({"Uploading a", "Uploading a", "Uploading b"}));
    }

    void bytes_need_a_total_and_a_reporter()
    {
        CloudActionWorker worker([](ProgressReporter& reporter) {
            _report_bytes(&reporter, QStringLiteral("none yet"), 0, 0);
            _report_bytes(nullptr, QStringLiteral("text only"), 1, 10);
            _report_bytes(&reporter, QStringLiteral("big"), 5'000'000'000, 6'000'000'000);
        });
        QSignalSpy bytes(&worker, &CloudActionWorker::byte_progress);
        QVERIFY(run(worker).succeeded());
        QCOMPARE(bytes.size(), 1);
        QCOMPARE(bytes.at(0).at(0).toString(), QStringLiteral("big"));
        QCOMPARE(bytes.at(0).at(1).value<qint64>(), qint64(5'000'000'000));
        QCOMPARE(bytes.at(0).at(2).value<qint64>(), qint64(6'000'000'000));
    }

    void silence_of_five_seconds_is_waiting()
    {
        FakeClock clock;
        clock.set(100);
        CloudActionWorker worker([](ProgressReporter&) {}, QStringLiteral("Trash"), clock.function());
        QCOMPARE(worker.last_message(), QStringLiteral("Trash"));
        QCOMPARE(worker.activity_state(104.9), CloudActionWorker::ActivityState::active);
        QCOMPARE(worker.activity_state(105.0), CloudActionWorker::ActivityState::waiting);
    }

    // The monitor reads what the worker writes, on another thread; each read
    // must be one whole text the worker reported.
    void the_monitor_reads_whole_texts_while_the_worker_writes()
    {
        constexpr int REPORTS = 20000;
        CloudActionWorker worker([](ProgressReporter& report) {
            for (int i = 0; i < REPORTS; ++i)
                report(QStringLiteral("Moving to Cloud Trash: “item %1” (%1/%2)").arg(i).arg(REPORTS));
        });
        QSignalSpy ended(&worker, &Job::ended);
        worker.start();
        int reads = 0;
        while (!worker.isFinished()) {
            const QString text = worker.last_message();
            QVERIFY2(text == QLatin1String(CloudActionWorker::DEFAULT_DESCRIPTION)
                         || (text.startsWith(QStringLiteral("Moving to Cloud Trash: “item ")) && text.endsWith(')')),
                     qPrintable(text));
            QVERIFY(worker.last_activity() > 0);
            ++reads;
        }
        worker.wait();
        QVERIFY(reads > 0);
        QCOMPARE(worker.last_message(),
                 QStringLiteral("Moving to Cloud Trash: “item %1” (%1/%2)").arg(REPORTS - 1).arg(REPORTS));
    }
};

CVN_TEST_MAIN(TestCloudActionWorker)
#include "tst_cloud_action_worker.moc"
