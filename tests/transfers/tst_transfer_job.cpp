// The queue's records and texts: how a job's end is classified, the worker a
// job gets, the direction texts, and the summary of a run of jobs that never
// hides an earlier failure behind a later success.
#include "transfers/transfer_job.h"

#include "cvn/cloud/account_settings.h"
#include "cvn/cloud/job_error_kinds.h"
#include "cvn/s3/s3_errors.h"
#include "storage/provider_factory.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_recorder.h"
#include "transfers/transfer_run_outcome.h"
#include "transfers/transfer_worker.h"

#include <memory>

using cvn::FolderSnapshot;
using cvn::JobEnd;
using cvn::JobErrorKind;
using cvn::Location;
using cvn::TransferJob;
using cvn::TransferOperation;
using cvn::TransferRunOutcome;
using cvn::TransferStatus;
using cvn::TransferWorker;

namespace {

// The default source and target of job_of(). The jobs that are really run replace them with a
// location rooted in a temp tree, so no worker here ever walks "/".
const Location LOCAL_DRIVE(QStringLiteral("local"), QStringLiteral("Local Drive"), QStringLiteral("local"),
                           QStringLiteral("/"));
const Location CLOUD_DRIVE(QStringLiteral("cloud"), QStringLiteral("Cloud Drive"), QStringLiteral("cloud"),
                           QStringLiteral("Yarrow58"));

// Fills in just enough of a job for the texts and the summaries: the source is the local drive
// whatever the target, and the items have names but no paths. A job that is to be run needs its
// source and target replaced afterwards.
TransferJob job_of(const QStringList& names, TransferOperation operation = TransferOperation::copy,
                   const Location& target = LOCAL_DRIVE)
{
    TransferJob job;
    job.source_pane = QStringLiteral("left");
    job.target_pane = QStringLiteral("right");
    job.source = FolderSnapshot(LOCAL_DRIVE, QStringLiteral("home"));
    job.target = FolderSnapshot(target, QStringLiteral("bucket/in"));
    for (const QString& name : names) {
        cvn::TransferItem item;
        item.name = name;
        job.items.push_back(item);
    }
    job.operation = operation;
    return job;
}

// Ends `job` as the queue does and returns the run's summary, if it ended.
std::optional<TransferRunOutcome::Summary> end(TransferRunOutcome& run, TransferJob& job, const JobEnd& ended,
                                               bool more_queued)
{
    // The status goes into the job before the call, since job_ended() otherwise gets only a
    // success flag and a text, neither of which carries the kind that tells a cancel from a
    // failure.
    job.status = cvn::transfer_end_status(ended);
    return run.job_ended(job, ended.succeeded(), ended.message(), more_queued);
}

// The kind is `other`, which ends as failed, so the message is all that sets these ends apart.
JobEnd failure(const QString& message)
{
    return JobEnd::failure(JobErrorKind::other, message);
}

// A cancel travels as a failure of the kind `cancelled`. The kind decides its status, not the
// wording.
const JobEnd CANCELLED = JobEnd::failure(JobErrorKind::cancelled, TransferWorker::CANCELLED_BETWEEN_STEPS);

}  // namespace

// The data tables hold this enum as a column, and addColumn and QFETCH pass their values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(TransferStatus)

class TestTransferJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The job base reads a cancel from its type: the client's and the
    // engine's are one class, and a failure whose text says so stays a failure.
    void a_cancel_is_told_from_a_failure_by_its_type()
    {
        const cvn::s3::TransferCancelled by_the_client;
        const cvn::s3::TransferCancelled by_the_engine(TransferWorker::CANCELLED_AFTER_MOVE_COPY);
        // Both the general function and the cloud's own must know the cancel, so that it keeps its
        // kind whichever of the two classifies the exception.
        QVERIFY(cvn::job_error_kind(by_the_client) == JobErrorKind::cancelled);
        QVERIFY(cvn::cloud::job_error_kind(by_the_client) == JobErrorKind::cancelled);
        QVERIFY(cvn::cloud::job_error_kind(by_the_engine) == JobErrorKind::cancelled);
        QCOMPARE(QString::fromUtf8(by_the_engine.what()), TransferWorker::CANCELLED_AFTER_MOVE_COPY);
        // A plain S3 error worded like a cancel. A classifier that searched the text would answer
        // `cancelled` here.
        const cvn::s3::S3Error worded_like_one(QStringLiteral("The transfer was cancelled."));
        QVERIFY(cvn::cloud::job_error_kind(worded_like_one) == JobErrorKind::other);
    }

    // Each row pairs an end with the status it must become. Of the failures, the rows of the kind
    // `cancelled` alone end as cancelled; connection, refused and other all end as failed.
    void classifies_the_end_of_a_job_data()
    {
        QTest::addColumn<JobEnd>("end");
        QTest::addColumn<TransferStatus>("status");
        QTest::newRow("success") << JobEnd::success() << TransferStatus::completed;
        QTest::newRow("cancelled") << JobEnd::failure(JobErrorKind::cancelled, TransferWorker::CANCELLED_BETWEEN_STEPS)
                                   << TransferStatus::cancelled;
        QTest::newRow("cancelled after a move's copy")
            << JobEnd::failure(JobErrorKind::cancelled, TransferWorker::CANCELLED_AFTER_MOVE_COPY)
            << TransferStatus::cancelled;
        // The path in the message holds the word "cancelled", yet the kind is `other`, so the
        // status must be failed.
        QTest::newRow("a failure whose text says cancelled")
            << JobEnd::failure(JobErrorKind::other, QStringLiteral("Is a directory: '/x/cancelled-orders.csv'"))
            << TransferStatus::failed;
        QTest::newRow("connection") << JobEnd::failure(JobErrorKind::connection, QStringLiteral("No connection"))
                                    << TransferStatus::failed;
        QTest::newRow("refused") << JobEnd::failure(JobErrorKind::refused, QStringLiteral("Path escapes local root"))
                                 << TransferStatus::failed;
    }

    void classifies_the_end_of_a_job()
    {
        QFETCH(JobEnd, end);
        QFETCH(TransferStatus, status);
        QCOMPARE(cvn::transfer_end_status(end), status);
    }

    // The file's name says "cancelled"; its failed copy is a failure all the same.
    void a_failed_copy_of_cancelled_orders_is_failed()
    {
        cvn::test::TempTree tree;
        tree.make_file("from/cancelled-orders.csv", "id,total");
        // Making keep.txt turns to/cancelled-orders.csv into a folder, so the file of that name
        // cannot be put there. This brings about a real failure in the worker with no need for
        // special permissions.
        tree.make_file("to/cancelled-orders.csv/keep.txt", "a folder is in the way");
        const Location root(QStringLiteral("manual:t"), QStringLiteral("T"), QStringLiteral("local"), tree.path());
        TransferJob job = job_of({"cancelled-orders.csv"});
        job.source = FolderSnapshot(root, QStringLiteral("from"));
        job.target = FolderSnapshot(root, QStringLiteral("to"));
        std::unique_ptr<cvn::TransferWorker> worker(cvn::create_transfer_worker(job, cvn::ProviderFactory(cvn::cloud::account_settings())));
        // The recorder is built on the worker, so the worker is declared first and destroyed last.
        cvn::test::TransferRecorder recorded(*worker);
        // run() tells that the worker came to its end, not that it succeeded: here it returns true
        // although the copy failed. The outcome has to be read from `end` or `ok`.
        QVERIFY(recorded.run());
        QVERIFY(recorded.end.failed());
        // Control: the message does name the file, word "cancelled" and all.
        QVERIFY2(recorded.message.contains(QLatin1String("cancelled-orders.csv")), qPrintable(recorded.message));
        QCOMPARE(recorded.end.kind(), JobErrorKind::other);
        QCOMPARE(cvn::transfer_end_status(recorded.end), TransferStatus::failed);
        // A failed copy must leave what stood in its way as it was, the folder's contents
        // included.
        QCOMPARE(tree.read("to/cancelled-orders.csv/keep.txt"), QByteArray("a folder is in the way"));
    }

    // The verb follows the operation and the place follows the target. Both jobs start from the
    // local drive, yet a copy to LOCAL_DRIVE reads "Copying to Local" and a cut to CLOUD_DRIVE
    // reads "Moving to Cloud". A progress text is the direction, a colon and the worker's own step
    // text.
    void texts_name_the_direction_and_the_items()
    {
        const TransferJob copy = job_of({"a.txt", "b"});
        QCOMPARE(cvn::transfer_direction_text(copy), QStringLiteral("Copying to Local"));
        QCOMPARE(cvn::transfer_progress_text(copy, QStringLiteral("Processing 1/2: a.txt")),
                 QStringLiteral("Copying to Local: Processing 1/2: a.txt"));
        QCOMPARE(cvn::transfer_success_text(copy), QStringLiteral("Copied: a.txt, b — completed."));
        const TransferJob move = job_of({"a.txt"}, TransferOperation::cut, CLOUD_DRIVE);
        QCOMPARE(cvn::transfer_direction_text(move), QStringLiteral("Moving to Cloud"));
        QCOMPARE(cvn::transfer_success_text(move), QStringLiteral("Moved: a.txt — completed."));
    }

    // Runs a cut from one folder to another under the same root, through the worker that the job
    // record alone selects. The file must then be in the target and gone from the source. The
    // second half asks the finished jobs which kind of progress they show.
    void the_worker_of_a_job_runs_it()
    {
        cvn::test::TempTree tree;
        tree.make_file("from/a.txt", "a");
        const Location root(QStringLiteral("manual:t"), QStringLiteral("T"), QStringLiteral("local"), tree.path());
        TransferJob job = job_of({"a.txt"}, TransferOperation::cut);
        job.source = FolderSnapshot(root, QStringLiteral("from"));
        job.target = FolderSnapshot(root, QStringLiteral("to"));
        std::unique_ptr<cvn::TransferWorker> worker(cvn::create_transfer_worker(job, cvn::ProviderFactory(cvn::cloud::account_settings())));
        cvn::test::TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(tree.read("to/a.txt"), QByteArray("a"));
        QVERIFY(!tree.exists("from/a.txt"));

        // The panel follows the bytes of a job whose worker reported them, the
        // percentages of one that had none to report.
        job.worker = worker.get();
        QVERIFY(cvn::shows_byte_progress(job));
        // A file of no bytes leaves the worker nothing to count. The single byte of a.txt was
        // enough for byte progress, while this job succeeds without any.
        tree.make_file("from/empty.txt");
        TransferJob empty = job_of({"empty.txt"});
        empty.source = job.source;
        empty.target = job.target;
        std::unique_ptr<cvn::TransferWorker> empty_worker(
            cvn::create_transfer_worker(empty, cvn::ProviderFactory(cvn::cloud::account_settings())));
        cvn::test::TransferRecorder empty_recorded(*empty_worker);
        QVERIFY(empty_recorded.run());
        QVERIFY2(empty_recorded.ok, qPrintable(empty_recorded.message));
        // shows_byte_progress() is given only the job, so the job must point at its worker. The
        // unique_ptr keeps the ownership and has to outlive that use.
        empty.worker = empty_worker.get();
        QVERIFY(!cvn::shows_byte_progress(empty));
    }

    // While more jobs are queued, an ended job gives no summary; the one that ends with an empty
    // queue gives it for the whole run. The status text names the items of that last job only,
    // "two, three" and not "one".
    void a_run_of_successes_completes()
    {
        TransferRunOutcome run;
        TransferJob first = job_of({"one"});
        TransferJob last = job_of({"two", "three"});
        QVERIFY(!end(run, first, JobEnd::success(), true));
        const auto summary = end(run, last, JobEnd::success(), false);
        QVERIFY(summary);
        QVERIFY(summary->ok);
        QCOMPARE(summary->panel_text, QStringLiteral("Transfer complete"));
        QCOMPARE(summary->status_text, QStringLiteral("Copied: two, three — completed."));
    }

    // When the failure is the last job itself, panel and status line both show its bare message,
    // without the note about earlier transfers.
    void a_failed_last_job_shows_its_message()
    {
        TransferRunOutcome run;
        TransferJob job = job_of({"one"});
        const auto summary = end(run, job, failure("Disk full"), false);
        QVERIFY(summary);
        QVERIFY(!summary->ok);
        QCOMPARE(summary->panel_text, QStringLiteral("Disk full"));
        QCOMPARE(summary->status_text, QStringLiteral("Disk full"));
    }

    // Each row lists the ends that come before a last, successful job, and the note the summary
    // must then carry.
    void an_earlier_failure_is_not_hidden_by_a_later_success_data()
    {
        QTest::addColumn<QList<JobEnd>>("earlier");
        QTest::addColumn<QString>("note");
        QTest::newRow("one failed") << QList<JobEnd>{failure("Disk full")} << "An earlier transfer failed: Disk full";
        // Several failures are counted, but only the first is quoted: "Disk full" is shown and
        // "Access denied" is not.
        QTest::newRow("two failed") << QList<JobEnd>{failure("Disk full"), failure("Access denied")}
                                    << "2 earlier transfers failed, the first: Disk full";
        QTest::newRow("one cancelled") << QList<JobEnd>{CANCELLED} << "An earlier transfer was cancelled.";
        // The cancel comes first in the queue, so a note taken simply from the first bad end would
        // speak of it. The note tells of the failure instead, and in the singular, since the
        // cancel is not counted as one.
        QTest::newRow("a failure outranks a cancel") << QList<JobEnd>{CANCELLED, failure("Disk full")}
                                                 << "An earlier transfer failed: Disk full";
    }

    void an_earlier_failure_is_not_hidden_by_a_later_success()
    {
        QFETCH(QList<JobEnd>, earlier);
        QFETCH(QString, note);
        TransferRunOutcome run;
        for (const JobEnd& ended : earlier) {
            TransferJob failed = job_of({"x"});
            // With more jobs queued these ends bring no summary; the run only remembers them for
            // the last job.
            QVERIFY(!end(run, failed, ended, true));
        }
        TransferJob last = job_of({"report.pdf"});
        const auto summary = end(run, last, JobEnd::success(), false);
        QVERIFY(summary);
        // The last job succeeded, yet the run as a whole did not, so `ok` must be false.
        QVERIFY(!summary->ok);
        QCOMPARE(summary->panel_text, note);
        // The status line keeps the success text and adds the note after a space: "Copied:
        // report.pdf — completed. An earlier transfer failed: Disk full".
        QCOMPARE(summary->status_text, QStringLiteral("Copied: report.pdf — completed. ") + note);

        // The next run starts clean.
        TransferJob next = job_of({"later"});
        // The same `run` object is used on purpose. Giving the summary must have cleared what it
        // remembered, or this lone success would come back with `ok` false.
        QVERIFY(end(run, next, JobEnd::success(), false)->ok);
    }
};

CVN_TEST_MAIN(TestTransferJob)
#include "tst_transfer_job.moc"
