// The Studio contract's base: the name and kind the style sheet selects on,
// the threads leaving stops in their order (cancelled where they can be), and
// when a Studio counts as busy.
#include "cvn/job.h"
#include "support/fakes/fake_jobs.h"
#include "support/fixtures/test_main.h"
#include "window/studio_host/studio_panel.h"

#include <QPointer>

using cvn::test::LatchedJob;

namespace {

// A job on the common base that runs until it is cancelled.
class UntilCancelled final : public cvn::Job {
public:
    UntilCancelled() : Job(QStringLiteral("unexpected")) {}
    ~UntilCancelled() override
    {
        cancel();
        wait();
    }

protected:
    void work() override
    {
        while (!is_cancelled())
            msleep(5);
    }
};

// A Studio with every kind of thread the contract names.
class ThreadedStudio final : public cvn::StudioPanel {
public:
    using StudioPanel::StudioPanel;
    QThread* worker() const override { return main; }
    QThread* save_worker() const override { return save; }
    QThread* import_worker() const override { return import; }
    QThread* preview_worker() const override { return preview; }
    QList<QThread*> workers() const override { return previews; }

    QThread* main = nullptr;
    QThread* save = nullptr;
    QThread* import = nullptr;
    QThread* preview = nullptr;
    QList<QThread*> previews;
};

QList<QThread*> threads_of(const QList<cvn::BackgroundJob>& jobs)
{
    QList<QThread*> threads;
    for (const cvn::BackgroundJob& job : jobs)
        threads.append(job.thread.data());
    return threads;
}

}  // namespace

class TestStudioPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_embedded_studio_is_a_plain_child_named_for_the_style_sheet()
    {
        QWidget window;
        ThreadedStudio studio(QStringLiteral("image"), &window, true);
        QCOMPARE(studio.objectName(), QStringLiteral("StudioPanel"));
        QCOMPARE(studio.property("studioKind").toString(), QStringLiteral("image"));
        QCOMPARE(studio.kind(), QStringLiteral("image"));
        QVERIFY(!studio.isWindow());
        QCOMPARE(studio.minimumSize(), QSize(0, 0));
        QVERIFY(studio.embedded());
    }

    void leaving_stops_its_threads_in_order_and_cancels_the_jobs_that_can_be()
    {
        LatchedJob main;
        LatchedJob save;
        LatchedJob first_preview;
        LatchedJob second_preview;
        UntilCancelled import;
        ThreadedStudio studio(QStringLiteral("edit"), nullptr, true);
        studio.main = &main;
        studio.save = &save;
        studio.import = &import;
        studio.previews = {&first_preview, &second_preview};

        const QList<cvn::BackgroundJob> jobs = studio.background_jobs();

        // No preview thread: nothing stands in its place.
        QCOMPARE(threads_of(jobs), QList<QThread*>({&first_preview, &second_preview, &main, &save, &import}));
        for (const cvn::BackgroundJob& job : jobs)
            QCOMPARE(static_cast<bool>(job.cancel), job.thread == &import);
        import.start();
        QVERIFY(studio.has_running_thread());
        jobs.last().cancel();
        QVERIFY(import.wait(5000));
        QVERIFY(!studio.has_running_thread());
    }

    void busy_while_the_main_job_runs_or_a_save_is_held()
    {
        LatchedJob main;
        LatchedJob save;
        ThreadedStudio studio(QStringLiteral("image"), nullptr, true);
        QVERIFY(!studio.busy());
        studio.main = &main;
        QVERIFY(!studio.busy());
        main.start();
        QVERIFY(studio.busy());
        main.release();
        QVERIFY(main.wait(5000));
        QVERIFY(!studio.busy());
        // Held from its start until it has finished, so holding it is enough.
        studio.save = &save;
        QVERIFY(studio.busy());
    }
};

CVN_TEST_MAIN(TestStudioPanel)
#include "tst_studio_panel.moc"
