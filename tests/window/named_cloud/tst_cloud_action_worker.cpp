// The named-cloud action worker on its own: how it ends (a refusal's text,
// safe_error's text for a service's failure, this machine's failures in their
// own words, also from a real transfer, the cancel text), a cancel that reaches a request the
// server holds, a finished action that a late cancel leaves finished, the
// repeat rule for progress text, and the activity fields read while written.
#include "window/named_cloud/cloud_action_worker.h"

#include "cvn/platform/system_failure.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/provider_factory.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/small_disk.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/held_requests.h"
#include "transfers/named_transfer.h"
#include "transfers/skipped_entries.h"
#include "transfers/transfer_sources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cerrno>

using namespace cvn;
using cvn::test::FakeClock;

namespace {

const QString CANCELLED = QString::fromUtf8(CloudActionWorker::CANCELLED_TEXT);
// This and the next text are spelled out here instead of being taken from the code under test, so
// a changed wording makes the rows that expect it fail.
const QString UNREACHABLE = QStringLiteral(
    "Could not reach or list this cloud location. Check the connection, endpoint and permissions, then reconnect.");
const QString DENIED = QStringLiteral("Access was denied or credentials expired. Check scoped permissions and reconnect.");
constexpr qint64 MiB = 1024 * 1024;

// A connection holding "a.bin" (3 MiB) and a local folder, served by the
// program's own factory.
struct Sides {
    // The object is 3 MiB so that a disk left with 1 MiB free cannot hold it; the full-disk row
    // depends on that difference.
    Sides()
        : connection(QStringLiteral("s3"))
        , providers({}, nullptr, ProviderFactory::builtin({}, connection.store.get()), connection.store.get())
        , local(QStringLiteral("manual:test"), QStringLiteral("Local"), QStringLiteral("local"), tree.path())
    {
        connection.server().put_object("photos", "a.bin", std::string(3 * MiB, 'a'));
    }
    // Both dereferences need the entry to be in the store, which holds for the connection the
    // fixture made itself.
    Location named() const { return connection.store->location(*connection.store->entry(connection.id)); }

    // The order of these members matters, since C++ initialises them as declared: `providers`
    // takes the store out of `connection`, and `local` takes its path from `tree`. Moving either
    // one above what it reads would use an object that is not built yet.
    test::WritableConnection connection;
    test::TempTree tree;
    ProviderFactory providers;
    Location local;
};

// How one copy of "a.bin" to the local folder is set up to fail.
struct CopySetup {
    // The item carries the name to copy and the name to write; the options carry the staging
    // folder. The test itself adds the free-space function later, so a row need not set it.
    TransferItem item;
    NamedTransferOptions options;
};
using Arrange = std::function<CopySetup(Sides&, test::SmallDisk&)>;

// Runs the worker to its end and gives that end.
JobEnd run(CloudActionWorker& worker)
{
    // The spy is connected before the start, because an action that throws at once could end
    // before a later connection was made.
    QSignalSpy ended(&worker, &Job::ended);
    worker.start();
    // Waiting runs this thread's event loop for up to 20 seconds. A worker that does not end in
    // that time becomes an ordinary failure with its own text, so the caller's comparison shows
    // what happened.
    if (!ended.wait(20000))
        return JobEnd::failure(JobErrorKind::other, QStringLiteral("never ended"));
    // The end is signalled before the thread itself is done. Joining it here lets the caller read
    // what the action wrote, and destroy the worker, without a race.
    worker.wait();
    return ended.at(0).at(0).value<JobEnd>();
}

}  // namespace

class TestCloudActionWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ends_with_the_users_text_data()
    {
        // Each row is a function that throws. It is called inside the worker's action, so the
        // exception takes the same way out as one from a real action.
        QTest::addColumn<std::function<void()>>("failure");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("message");
        QTest::newRow("a refusal, unchanged")
            << std::function<void()>([] { throw CloudWriteError(QStringLiteral("Destination already exists.")); })
            << false << "Destination already exists.";
        // The service's raw text holds a key id, and the expected text has none of it: the 403 and
        // its code select the message, and the detail is dropped.
        QTest::newRow("a raw service error, as safe_error says it")
            << std::function<void()>([] {
                   throw s3::ServiceError("PutObject", 403, "AccessDenied", "secret-key-id AKIA123 denied", "req-9");
               })
            << false << "Access was denied or credentials expired. Check scoped permissions and reconnect.";
        // Nobody calls cancel() in this row. The exception type alone makes the end a cancelled
        // one, and its text is replaced by the worker's own.
        QTest::newRow("a provider's cancel, as the action's")
            << std::function<void()>([] { throw OperationCancelled(); }) << true << CANCELLED;
        QTest::newRow("a transfer's list of the entries it left out, unchanged")
            << std::function<void()>([] { throw SkippedEntriesError(QStringLiteral("Copied; 1 entry was left out: “fifo”")); })
            << false << "Copied; 1 entry was left out: “fifo”";
        // Unlike a plain cancel, this one keeps its own text while still counting as cancelled, so
        // the user learns that something stayed behind.
        QTest::newRow("an upload the cancel left open keeps its word")
            << std::function<void()>([] { throw s3::UploadLeftOpen(); }) << true
            << QString::fromUtf8(s3::UploadLeftOpen().what());
        // The part after the colon is the system's text for ENOSPC, so the error number has to
        // survive into the message.
        QTest::newRow("a local file the client could not write, in its own words")
            << std::function<void()>([] { throw s3::LocalFileError("/home/u/a.txt", ENOSPC); }) << false
            << "Could not use the local file \"/home/u/a.txt\": No space left on device";
        // The expected text comes from building the same exception again. The row therefore checks
        // that the text passes through unchanged, not how it is worded.
        QTest::newRow("a local disk's failure, in its own words")
            << std::function<void()>([] { throw platform::SystemFailure::on_path(EACCES, QStringLiteral("/home/u/b")); })
            << false << QString::fromUtf8(platform::SystemFailure::on_path(EACCES, QStringLiteral("/home/u/b")).what());
        // An exception type the worker does not know must not show its text, which could hold
        // anything. It gets the general message about an unreachable location instead.
        QTest::newRow("a failure of no known kind, as safe_error says it")
            << std::function<void()>([] { throw std::runtime_error("raw text with secret-key-id AKIA123"); }) << false
            << UNREACHABLE;
    }
    void ends_with_the_users_text()
    {
        QFETCH(std::function<void()>, failure);
        QFETCH(bool, cancelled);
        QFETCH(QString, message);
        // The fetched function is captured by value, so the action owns its copy while it runs on
        // the worker's thread.
        CloudActionWorker worker([failure](ProgressReporter&) { failure(); }, QStringLiteral("Renaming"));
        const JobEnd end = run(worker);
        // A cancelled end counts as not succeeded too, so this line holds for every row and the
        // next one tells the two kinds apart.
        QVERIFY(!end.succeeded());
        QCOMPARE(end.cancelled(), cancelled);
        QCOMPARE(end.message(), message);
    }

    // A real copy from a connection to the local disk: what went wrong on
    // this machine reads as that, never as a cloud that cannot be reached.
    void a_transfers_failure_reads_as_what_failed_data()
    {
        // A row's function runs inside the test, once the fixtures exist, because it needs their
        // paths and their server. It may prepare the server or the folders, and it returns what to
        // copy and with which options.
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<bool>("full_disk");
        QTest::addColumn<QRegularExpression>("message");
        // The source is the same object in every row; what varies is the destination name, left
        // empty where the row is not about names.
        const auto copy_of = [](const QString& destination) {
            TransferItem item;
            item.name = QStringLiteral("a.bin");
            item.destination_name = destination;
            return item;
        };
        // QRegularExpression finds a match anywhere in a text by default. The anchors make the
        // whole message match, and the escaping keeps full stops and brackets literal.
        const auto exactly = [](const QString& text) {
            return QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(text)));
        };
        // For messages with a part that differs from run to run, such as a staging path. The `.+`
        // asks for at least one character there, so with an empty `end` the message must still say
        // something after its start.
        const auto between = [](const QString& start, const QString& end) {
            return QRegularExpression(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(start) + QStringLiteral(".+") + QRegularExpression::escape(end)));
        };
        // The name climbs two levels after going down one, so it would end up outside the target
        // folder. The message must repeat the name as it was given.
        QTest::newRow("a local name that would leave its folder")
            << Arrange([copy_of](Sides&, test::SmallDisk&) { return CopySetup{copy_of("x/../../y"), {}}; }) << false
            << exactly(QString::fromUtf8(UNSAFE_DESTINATION_NAME).arg("x/../../y"));
        // The staging parent is an ordinary file, so creating a folder below it fails whatever
        // rights the test runs with, root included.
        QTest::newRow("a staging folder that cannot be made")
            << Arrange([copy_of](Sides& sides, test::SmallDisk&) {
                   CopySetup setup{copy_of({}), {}};
                   setup.options.staging_parent = sides.tree.make_file("not-a-folder", "x");
                   return setup;
               })
            << false << between("Could not create a staging folder for this transfer: ", "");
        // The disk has been filled to 1 MiB before this runs. The 3 MiB object then runs out of
        // room in the middle of staging, and the message speaks of the drive instead of the cloud.
        QTest::newRow("a full staging disk")
            << Arrange([copy_of](Sides&, test::SmallDisk& disk) {
                   CopySetup setup{copy_of({}), {}};
                   setup.options.staging_parent = disk.path();
                   return setup;
               })
            << true
            << exactly("The local destination drive is full. Free some space or choose another folder and try again.");
        // Made in the staging folder as the download starts: the finished
        // file cannot take its name.
        QTest::newRow("a staged file that cannot be put in place")
            << Arrange([copy_of](Sides& sides, test::SmallDisk&) {
                   CopySetup setup{copy_of({}), {}};
                   setup.options.staging_parent = sides.tree.make_folder("staging");
                   // The staging folder's name is not known beforehand, so the hook puts a
                   // directory called "file" into each folder it finds below the parent. It can
                   // run for up to 100 GETs, and mkpath accepts a directory that is already there.
                   // The parent is captured by copy because the hook outlives this function.
                   sides.connection.server().before({.count = 100, .method = "GET"}, [parent = setup.options.staging_parent] {
                       for (const QString& staging : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                           QDir(parent).mkpath(staging + QStringLiteral("/file"));
                   });
                   return setup;
               })
            << false << between("Could not use the local file \"", "/file\": Is a directory");
        // With a count of 100 instead of one, a repeated request is refused as well and cannot
        // turn the copy into a success.
        QTest::newRow("the service refuses, as safe_error says it")
            << Arrange([copy_of](Sides& sides, test::SmallDisk&) {
                   sides.connection.server().fail({.count = 100}, 403, "AccessDenied", "key AKIA123 refused");
                   return CopySetup{copy_of({}), {}};
               })
            << false << exactly(DENIED);
    }
    void a_transfers_failure_reads_as_what_failed()
    {
        QFETCH(Arrange, arrange);
        QFETCH(bool, full_disk);
        QFETCH(QRegularExpression, message);
        // The fixtures are declared before the worker, whose action refers to them by reference,
        // so they are destroyed after it.
        Sides sides;
        test::SmallDisk disk;
        std::shared_ptr<void> filler;
        if (full_disk) {
            if (!disk.mounted())
                QSKIP("Mounting a tmpfs needs root; CI runs as root.");
            // The returned handle is kept in a variable of the test's scope so that the space
            // stays taken while the copy runs.
            filler = disk.fill_leaving(MiB);
        }
        CopySetup setup = arrange(sides, disk);
        // Reports 2^50 bytes free for any path, so a check of free space made in advance passes.
        // The full-disk row then reaches the real write error, and the other rows do not depend on
        // the machine's disk.
        setup.options.free_space = [](const QString&) { return qint64(1) << 50; };
        // Looked up on the test's thread before the start, so the action does not read the store
        // for it.
        const Location source = sides.named();
        CloudActionWorker worker([&](ProgressReporter& reporter) {
            transfer(sides.providers, {source, {}}, {sides.local, {}}, {setup.item}, TransferOperation::copy,
                     reporter, setup.options);
        });
        const JobEnd end = run(worker);
        // A cancelled end would not be a success either, so the test asks for a failure by name.
        QVERIFY(end.failed());
        QVERIFY2(message.match(end.message()).hasMatch(), qPrintable(end.message()));
        // The failed copy must leave no file under the object's name in the target folder.
        QVERIFY(!sides.tree.exists(QStringLiteral("a.bin")));
    }

    // The action had already done its work when the Cancel came: reporting
    // that as stopped would hide a change that was made.
    void a_cancel_after_the_action_returned_leaves_it_done()
    {
        // The action has to call its own worker, which does not exist yet while the lambda is
        // being written. The pointer is filled in after construction and before the start.
        CloudActionWorker* self = nullptr;
        bool ran = false;
        CloudActionWorker worker(
            [&](ProgressReporter&) {
                ran = true;
                // Cancelling from inside the action, as its last step, fixes the order without
                // timing: the cancel is set before the action returns, and the action still
                // returns normally.
                self->cancel();
            },
            QStringLiteral("Creating folder “a”"));
        self = &worker;
        const JobEnd end = run(worker);
        QVERIFY(ran);
        QVERIFY2(end.succeeded(), qPrintable(end.message()));
        // The success text is the description followed by " — completed.", so the description must
        // be kept as it was given.
        QCOMPARE(worker.success_message(), QStringLiteral("Creating folder “a” — completed."));
    }

    void a_cancel_before_the_action_runs_it_not()
    {
        // The flag shows that the action was not entered at all; the cancelled end alone would
        // also come from an action that started and then stopped.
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
        // Set up before the worker starts, so that its first PUT is already caught.
        test::HeldRequests held(connection.server(), {.method = "PUT"});
        ConnectionStore& store = *connection.store;
        const QString id = connection.id;
        // The provider is opened inside the action, on the worker's thread. The reporter's context
        // is what carries the cancel down to the request; without it the call would have no way to
        // learn of the cancel.
        CloudActionWorker worker([&store, id](ProgressReporter& reporter) {
            store.provider(id)->create_folder(QStringLiteral("held"), {}, {}, false, reporter.context());
        });
        QSignalSpy ended(&worker, &Job::ended);
        worker.start();
        // The cancel has to wait until the request has reached the server. An earlier one would
        // only repeat the test above, where the action is not run.
        QVERIFY(held.wait_for(1));
        QElapsedTimer since_cancel;
        since_cancel.start();
        worker.cancel();
        // The wait allows three seconds but the check below allows one, so a slow cancel fails
        // with its measured time instead of a bare timeout.
        QVERIFY(ended.wait(3000));
        QVERIFY2(since_cancel.elapsed() < 1000, qPrintable(QString::number(since_cancel.elapsed())));
        QCOMPARE(ended.at(0).at(0).value<JobEnd>().message(), CANCELLED);
        worker.wait();
        // Released after the worker has ended, so no answer from the server can have helped it to
        // end.
        held.release();
    }

    void repeated_text_within_a_fifth_of_a_second_is_reported_once()
    {
        FakeClock clock;
        CloudActionWorker worker(
            [&clock](ProgressReporter& report) {
                // At time 0 the text is new and goes out. At 0.1 it is the same text within 0.2
                // seconds and is dropped. At 0.35 the interval has passed and it goes out again.
                // "Uploading b" follows at the same moment and goes out because the text differs.
                // That makes three signals for four reports.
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
        // run() has joined the worker, so the spy's list no longer changes while it is read here.
        QStringList said;
        for (const QList<QVariant>& signal : std::as_const(progress))
            said.append(signal.at(0).toString());
        QCOMPARE(said, QStringList({"Uploading a", "Uploading a", "Uploading b"}));
    }

    void bytes_need_a_total_and_a_reporter()
    {
        CloudActionWorker worker([](ProgressReporter& reporter) {
            // A total of 0 gives no share to show, so nothing is signalled. The second call has no
            // reporter and must simply return. Only the third call reaches the signal.
            _report_bytes(&reporter, QStringLiteral("none yet"), 0, 0);
            _report_bytes(nullptr, QStringLiteral("text only"), 1, 10);
            _report_bytes(&reporter, QStringLiteral("big"), 5'000'000'000, 6'000'000'000);
        });
        QSignalSpy bytes(&worker, &CloudActionWorker::byte_progress);
        QVERIFY(run(worker).succeeded());
        QCOMPARE(bytes.size(), 1);
        QCOMPARE(bytes.at(0).at(0).toString(), QStringLiteral("big"));
        // Both numbers lie above 2^32, about 4.29 thousand million, so passing them through a
        // 32-bit type anywhere on the way would change them.
        QCOMPARE(bytes.at(0).at(1).value<qint64>(), qint64(5'000'000'000));
        QCOMPARE(bytes.at(0).at(2).value<qint64>(), qint64(6'000'000'000));
    }

    void silence_of_five_seconds_is_waiting()
    {
        FakeClock clock;
        // Set before the worker is built, because construction already counts as activity: the
        // silence is measured from 100.
        clock.set(100);
        CloudActionWorker worker([](ProgressReporter&) {}, QStringLiteral("Trash"), clock.function());
        // Until the first report the description stands in as the last message. The worker is
        // never started in this test.
        QCOMPARE(worker.last_message(), QStringLiteral("Trash"));
        // 4.9 seconds of silence is still active; exactly 5.0 is already waiting, so the limit
        // belongs to the waiting side.
        QCOMPARE(worker.activity_state(104.9), CloudActionWorker::ActivityState::active);
        QCOMPARE(worker.activity_state(105.0), CloudActionWorker::ActivityState::waiting);
    }

    // The monitor reads what the worker writes, on another thread; each read
    // must be one whole text the worker reported.
    void the_monitor_reads_whole_texts_while_the_worker_writes()
    {
        constexpr int REPORTS = 20000;
        CloudActionWorker worker([](ProgressReporter& report) {
            // `%1` stands twice in the pattern and one arg() call fills both, giving for example
            // “item 7” (7/20000). No two texts are equal, so the repeat rule drops none for being
            // the same.
            for (int i = 0; i < REPORTS; ++i)
                report(QStringLiteral("Moving to Cloud Trash: “item %1” (%1/%2)").arg(i).arg(REPORTS));
        });
        QSignalSpy ended(&worker, &Job::ended);
        worker.start();
        int reads = 0;
        // The loop reads without pause and runs no event loop, so the reads fall among the writes
        // as closely as possible.
        while (!worker.isFinished()) {
            const QString text = worker.last_message();
            // Before the first report the text is the default description, as this worker was
            // given none. After that, the fixed start and the closing bracket together would show
            // a text cut short at either end.
            QVERIFY2(text == QLatin1String(CloudActionWorker::DEFAULT_DESCRIPTION)
                         || (text.startsWith(QStringLiteral("Moving to Cloud Trash: “item ")) && text.endsWith(')')),
                     qPrintable(text));
            QVERIFY(worker.last_activity() > 0);
            ++reads;
        }
        worker.wait();
        // Guards against a worker that finished before the loop began, in which case nothing would
        // have been checked.
        QVERIFY(reads > 0);
        // The last report must be the one that stays, number 19999 of 20000, however quickly the
        // reports followed one another.
        QCOMPARE(worker.last_message(),
                 QStringLiteral("Moving to Cloud Trash: “item %1” (%1/%2)").arg(REPORTS - 1).arg(REPORTS));
    }
};

CVN_TEST_MAIN(TestCloudActionWorker)
#include "tst_cloud_action_worker.moc"
