// Stopping the window's background threads: each kind ends through its own
// stop, every thread is handled once, and none is left running.
#include "cvn/errors.h"
#include "cvn/job.h"
#include "support/fakes/fake_jobs.h"
#include "support/fixtures/test_main.h"
#include "window/shutdown/background_jobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>

using cvn::BackgroundJob;
using cvn::test::CancellableJob;
using cvn::test::InterruptibleJob;
using cvn::test::LatchedJob;

namespace {

constexpr int RELEASE_DELAY_MS = 300;

BackgroundJob cancellable(CancellableJob& job)
{
    return {&job, [&job] { job.cancel(); }};
}

// A worker on the common job base that heeds only its own cancel flag, not
// Qt's interruption request.
class FlagOnlyJob final : public cvn::Job {
public:
    FlagOnlyJob() : Job(QStringLiteral("unexpected"))
    {
        connect(this, &Job::ended, this, [this](const cvn::JobEnd& end) { ended_cancelled_ = end.cancelled(); },
                Qt::DirectConnection);
    }
    ~FlagOnlyJob() override
    {
        cancel();
        wait();
    }
    bool ended_cancelled() const { return ended_cancelled_.load(); }

protected:
    void work() override
    {
        while (!is_cancelled())
            msleep(5);
        throw cvn::CancelledError(QStringLiteral("stopped"));
    }

private:
    std::atomic_bool ended_cancelled_{false};
};

}  // namespace

class TestBackgroundJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The caller's loop keeps running while a slow job is waited for.
    void waiting_runs_the_callers_step()
    {
        LatchedJob uncancellable;
        uncancellable.start_and_release_after(RELEASE_DELAY_MS);
        int steps = 0;
        int timer_shots = 0;
        QTimer::singleShot(0, [&timer_shots] { ++timer_shots; });

        cvn::stop_background_jobs({{&uncancellable, {}}}, [&steps] {
            ++steps;
            QCoreApplication::processEvents();
        });

        QVERIFY(uncancellable.isFinished());
        QVERIFY2(steps >= RELEASE_DELAY_MS / cvn::WAIT_SLICE_MS - 2, qPrintable(QString::number(steps)));
        QCOMPARE(timer_shots, 1);
    }

    void every_job_ends_through_its_own_stop()
    {
        CancellableJob first;
        CancellableJob second;
        InterruptibleJob interruptible;
        LatchedJob uncancellable;
        first.start();
        second.start();
        interruptible.start();
        // Timed from the release's own start: a slow machine may take long to get here.
        QElapsedTimer clock;
        clock.start();
        uncancellable.start_and_release_after(RELEASE_DELAY_MS);
        cvn::stop_background_jobs({cancellable(first), {&interruptible, {}}, cancellable(second),
                                   {&uncancellable, {}}, cancellable(first), {nullptr, {}}});

        QVERIFY(first.isFinished());
        QVERIFY(second.isFinished());
        QVERIFY(interruptible.isFinished());
        // Waited for until it ended by itself, not cut short.
        QVERIFY(uncancellable.isFinished());
        QVERIFY(uncancellable.completed());
        QVERIFY(clock.elapsed() >= RELEASE_DELAY_MS - 50);
        // Listed twice, asked once.
        QCOMPARE(first.cancel_calls(), 1);
        QCOMPARE(second.cancel_calls(), 1);
    }

    void a_job_on_the_common_base_ends_through_its_cancel_flag()
    {
        FlagOnlyJob job;
        job.start();

        cvn::stop_background_jobs({BackgroundJob::of(&job)});

        QVERIFY(job.isFinished());
        QVERIFY(job.ended_cancelled());
    }
};

CVN_TEST_MAIN(TestBackgroundJobs)
#include "tst_background_jobs.moc"
