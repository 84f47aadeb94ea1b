// The job base: the three ends a job can have, each reported exactly once,
// with the kind told from the failure's type.
#include "cvn/job.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

#include <QSignalSpy>

#include <functional>
#include <stdexcept>

using cvn::JobEnd;
using cvn::JobErrorKind;

namespace {

// A job whose work is given; its terminal signal is `ended`.
class ScriptedJob : public cvn::Job {
    Q_OBJECT

public:
    explicit ScriptedJob(std::function<void(ScriptedJob&)> body)
        : Job(QStringLiteral("Something unexpected stopped the job."))
        , body_(std::move(body))
    {
    }

    bool cancel_seen_as_interruption() const { return isInterruptionRequested(); }
    int clean_ups = 0;

Q_SIGNALS:
    void ended(const cvn::JobEnd& end);

protected:
    void work() override { body_(*this); }
    void clean_up() override
    {
        ++clean_ups;
        throw std::runtime_error("closing failed");  // ignored: the end stands
    }
    void report_end(const JobEnd& end) override { Q_EMIT ended(end); }

private:
    std::function<void(ScriptedJob&)> body_;
};

// Runs the job to its end and returns every end it reported.
QList<JobEnd> ends_of(ScriptedJob& job)
{
    QSignalSpy spy(&job, &ScriptedJob::ended);
    job.start();
    if (!job.wait(20000))
        return {};
    QCoreApplication::processEvents();
    QList<JobEnd> ends;
    for (const QList<QVariant>& arguments : spy)
        ends.push_back(arguments.at(0).value<JobEnd>());
    return ends;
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
        const QList<JobEnd> ends = ends_of(job);
        QCOMPARE(ends.size(), 1);
        const JobEnd& end = ends.front();
        QCOMPARE(end.succeeded(), succeeded);
        QCOMPARE(end.cancelled(), cancelled);
        QCOMPARE(end.failed(), !succeeded && !cancelled);
        if (!succeeded)
            QCOMPARE(end.kind(), kind);
        QCOMPARE(end.message(), message);
        // Cleaned up whatever the end, and its own failure changed nothing.
        QCOMPARE(job.clean_ups, 1);
    }
};

CVN_TEST_MAIN(TestJob)
#include "tst_job.moc"
