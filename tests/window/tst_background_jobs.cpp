// Stopping the window's background threads: each kind ends through its own
// stop, every thread is handled once, and none is left running.
#include "support/fakes/fake_jobs.h"
#include "support/fixtures/test_main.h"
#include "window/background_jobs.h"

#include <QElapsedTimer>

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

}  // namespace

class TestBackgroundJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_job_ends_through_its_own_stop()
    {
        CancellableJob first;
        CancellableJob second;
        InterruptibleJob interruptible;
        LatchedJob uncancellable;
        first.start();
        second.start();
        interruptible.start();
        uncancellable.start_and_release_after(RELEASE_DELAY_MS);

        QElapsedTimer clock;
        clock.start();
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
};

CVN_TEST_MAIN(TestBackgroundJobs)
#include "tst_background_jobs.moc"
