// The job base: the three ends a job can have, each reported exactly once and
// last by the base's `ended`, with the kind told from the failure's type.
#include "cvn/job.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

#include <atomic>
#include <functional>
#include <stdexcept>

using cvn::JobEnd;
using cvn::JobErrorKind;

namespace {

// A job whose work is given; it declares no signal of its own.
class ScriptedJob : public cvn::Job {
public:
    explicit ScriptedJob(std::function<void(ScriptedJob&)> body)
        : Job(QStringLiteral("Something unexpected stopped the job."))
        , body_(std::move(body))
    {
    }

    bool cancel_seen_as_interruption() const { return isInterruptionRequested(); }
    std::atomic_int clean_ups{0};
    // What work() leaves, as a worker's typed result.
    QString result;

protected:
    void work() override { body_(*this); }
    void clean_up() override
    {
        ++clean_ups;
        throw std::runtime_error("closing failed");  // ignored: the end stands
    }

private:
    std::function<void(ScriptedJob&)> body_;
};

struct Ends {
    QList<JobEnd> ends;
    // How often clean_up had run when each end was emitted.
    QList<int> clean_ups_before;
};

// Runs the job to its end and returns every end it reported.
Ends ends_of(ScriptedJob& job)
{
    Ends seen;
    QObject::connect(&job, &cvn::Job::ended, &job, [&](const JobEnd& end) {
        seen.ends.push_back(end);
        seen.clean_ups_before.push_back(job.clean_ups.load());
    }, Qt::DirectConnection);
    job.start();
    if (!job.wait(20000))
        return {};
    return seen;
}

}  // namespace

Q_DECLARE_METATYPE(JobErrorKind)
Q_DECLARE_METATYPE(std::function<void(ScriptedJob&)>)

class TestJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ends_once_with_the_kind_of_its_failure_data()
    {
        QTest::addColumn<std::function<void(ScriptedJob&)>>("body");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<JobErrorKind>("kind");
        QTest::addColumn<QString>("message");
        using Body = std::function<void(ScriptedJob&)>;
        QTest::newRow("success") << Body([](ScriptedJob&) {}) << true << false << JobErrorKind::other << "";
        QTest::newRow("refused value")
            << Body([](ScriptedJob&) { throw cvn::ValueError(QStringLiteral("Path escapes local root")); }) << false
            << false << JobErrorKind::refused << "Path escapes local root";
        QTest::newRow("refused permission")
            << Body([](ScriptedJob&) { throw cvn::PermissionError(QStringLiteral("Folder not allowed to be deleted")); })
            << false << false << JobErrorKind::refused << "Folder not allowed to be deleted";
        QTest::newRow("a message that says cancelled is no cancel")
            << Body([](ScriptedJob&) { throw cvn::OperationError(QStringLiteral("Cannot read cancelled-orders.csv")); })
            << false << false << JobErrorKind::other << "Cannot read cancelled-orders.csv";
        QTest::newRow("plain std::exception")
            << Body([](ScriptedJob&) { throw std::runtime_error("disk on fire"); }) << false << false
            << JobErrorKind::other << "disk on fire";
        QTest::newRow("not a std::exception") << Body([](ScriptedJob&) { throw 42; }) << false << false
                                              << JobErrorKind::other << "Something unexpected stopped the job.";
        QTest::newRow("cancelled by the user")
            << Body([](ScriptedJob& job) {
                   job.cancel();
                   if (job.is_cancelled() && job.cancel_seen_as_interruption())
                       throw cvn::CancelledError(QStringLiteral("Cancelled"));
               })
            << false << true << JobErrorKind::cancelled << "Cancelled";
    }

    void ends_once_with_the_kind_of_its_failure()
    {
        QFETCH(std::function<void(ScriptedJob&)>, body);
        QFETCH(bool, succeeded);
        QFETCH(bool, cancelled);
        QFETCH(JobErrorKind, kind);
        QFETCH(QString, message);
        ScriptedJob job(body);
        const Ends seen = ends_of(job);
        QCOMPARE(seen.ends.size(), 1);
        const JobEnd& end = seen.ends.front();
        QCOMPARE(end.succeeded(), succeeded);
        QCOMPARE(end.cancelled(), cancelled);
        QCOMPARE(end.failed(), !succeeded && !cancelled);
        if (!succeeded)
            QCOMPARE(end.kind(), kind);
        QCOMPARE(end.message(), message);
        // Cleaned up whatever the end, before the end was told, and its own
        // failure changed nothing.
        QCOMPARE(seen.clean_ups_before, QList<int>{1});
        QCOMPARE(job.clean_ups.load(), 1);
    }

    // The receiver of a typed result: on the GUI thread, `ended` comes with
    // what work() left and before `finished`, after which the holder lets the
    // job go.
    void a_queued_receiver_reads_the_result_before_finished()
    {
        ScriptedJob job([](ScriptedJob& self) { self.result = QStringLiteral("written by work"); });
        QObject receiver;
        QStringList seen;
        bool on_gui_thread = false;
        QObject::connect(&job, &cvn::Job::ended, &receiver, [&](const JobEnd& end) {
            on_gui_thread = QThread::currentThread() == receiver.thread();
            seen << (end.succeeded() ? QStringLiteral("ended: ") : QStringLiteral("failed: ")) + job.result;
        });
        QObject::connect(&job, &QThread::finished, &receiver, [&] { seen << QStringLiteral("finished"); });
        job.start();
        QTRY_COMPARE(seen, (QStringList{"ended: written by work", "finished"}));
        QVERIFY(on_gui_thread);
    }
};

CVN_TEST_MAIN(TestJob)
#include "tst_job.moc"
