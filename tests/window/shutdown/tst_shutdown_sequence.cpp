// Leaving the window, on recording steps: the stop runs its steps in order and
// once, every job is asked to stop and waited for before discovery is, and
// the session is written once per close, a restart's before it starts.
#include "window/shutdown/shutdown_sequence.h"

#include "support/fakes/fake_jobs.h"
#include "support/fixtures/test_main.h"

#include <QStringList>

using cvn::BackgroundJob;
using cvn::ShutdownSequence;
using cvn::test::CancellableJob;

namespace {

// The steps, each noting its name in `log`; `job` is the one background job.
ShutdownSequence::Steps recorded_steps(QStringList& log, CancellableJob& job, bool optional_steps)
{
    ShutdownSequence::Steps steps{
        .show_closing_status = [&log] { log.append(QStringLiteral("closing status")); },
        .stop_save_back = {},
        .stop_search_timers = [&log] { log.append(QStringLiteral("search timers")); },
        .jobs =
            [&log, &job] {
                log.append(QStringLiteral("jobs"));
                return QList<BackgroundJob>{{&job, [&log, &job] {
                                                 log.append(QStringLiteral("cancel"));
                                                 job.cancel();
                                             }}};
            },
        .while_waiting = {},
        .wait_discovery = {},
        .save_session = [&log] { log.append(QStringLiteral("session")); }};
    if (optional_steps) {
        steps.stop_save_back = [&log] { log.append(QStringLiteral("save-back")); };
        steps.while_waiting = [] {};
        // Discovery is joined last: by then no job runs any more.
        steps.wait_discovery = [&log, &job] {
            log.append(job.isFinished() ? QStringLiteral("discovery") : QStringLiteral("discovery too early"));
        };
    }
    return steps;
}

}  // namespace

class TestShutdownSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_background_work_stops_in_order_and_once_data()
    {
        QTest::addColumn<bool>("optional_steps");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("every step")
            << true
            << QStringList{"closing status", "save-back", "search timers", "jobs", "cancel", "discovery"};
        QTest::newRow("no save-back service, discovery or painting")
            << false << QStringList{"closing status", "search timers", "jobs", "cancel"};
    }

    void the_background_work_stops_in_order_and_once()
    {
        QFETCH(bool, optional_steps);
        QFETCH(QStringList, order);
        QStringList log;
        CancellableJob job;
        job.start();
        ShutdownSequence sequence(recorded_steps(log, job, optional_steps));
        QVERIFY(!sequence.complete());

        sequence.run();
        QCOMPARE(log, order);
        QVERIFY(job.isFinished());
        QCOMPARE(job.cancel_calls(), 1);
        QVERIFY(sequence.complete());

        sequence.run();
        QCOMPARE(log, order);
        QCOMPARE(job.cancel_calls(), 1);
    }

    // Confirmed or restarting, a close asks nothing more; a restart writes the
    // session before its new process starts, and one that could not start
    // leaves the next close to write it again.
    void the_session_is_written_once_per_close()
    {
        QStringList log;
        CancellableJob job;
        ShutdownSequence sequence(recorded_steps(log, job, false));
        QVERIFY(!sequence.closes_at_once());
        QVERIFY(!sequence.exit_confirmed());
        QVERIFY(!sequence.is_restarting());

        sequence.begin_restart();
        QVERIFY(sequence.is_restarting());
        QVERIFY(sequence.closes_at_once());
        QCOMPARE(log, QStringList{"session"});
        sequence.save_session_once();
        QCOMPARE(log, QStringList{"session"});

        sequence.abandon_restart();
        QVERIFY(!sequence.is_restarting());
        QVERIFY(!sequence.closes_at_once());
        sequence.confirm_exit();
        QVERIFY(sequence.exit_confirmed());
        QVERIFY(sequence.closes_at_once());
        sequence.save_session_once();
        sequence.save_session_once();
        QCOMPARE(log, (QStringList{"session", "session"}));
        QVERIFY(!sequence.complete());
    }
};

CVN_TEST_MAIN(TestShutdownSequence)
#include "tst_shutdown_sequence.moc"
