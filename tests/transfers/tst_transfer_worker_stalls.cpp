// A server that takes a request and never answers it must not hold a job's
// cancel: whichever request a transfer is waiting on, the job ends cancelled
// within a second of the cancel; an abort that the cancel had to give up on
// is named in the job's end.
#include "transfers/transfer_worker.h"

#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/transfer_recorder.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/held_requests.h"
#include "support/s3/s3_test_server.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using cvn::TransferWorker;
using cvn::test::CloudAccountServer;
using cvn::test::HeldRequests;
using cvn::test::RequestSelector;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::test::TransferRecorder;
using cvn::test::TransferSide;
using cvn::test::cloud_transfer;
using cvn::test::transfer_item;

namespace {

const QString BUCKET = QStringLiteral("photos");
// Big enough to go up as a multipart upload, which the rows that hold "uploads", "partNumber" and
// "uploadId" requests rely on.
constexpr qsizetype MULTIPART_FILE_BYTES = 17 * 1024 * 1024;  // three parts
// Time between the arrival of the held request and the cancel, so the cancel finds the job already
// waiting for an answer.
constexpr auto CANCEL_AFTER = std::chrono::milliseconds(200);
const QString LEFT_OPEN = QStringLiteral(
    "Cancelled. The upload could not be removed from the server; Corvane will try again at the next start.");

// What a test job moves.
enum class Shape { small_file, large_file, folder };

}  // namespace

// QVariant has to know both types, because addColumn() and QFETCH carry the row values through it.
// The macro must stand at global scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(TransferSide)
Q_DECLARE_METATYPE(Shape)

class TestTransferWorkerStalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_cancel_ends_a_job_whatever_request_the_server_holds_data()
    {
        QTest::addColumn<TransferSide>("source_side");
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query_param");
        // When true, a second hold catches the DELETE that aborts the multipart upload.
        QTest::addColumn<bool>("abort_held_too");
        QTest::addColumn<QString>("message");
        const QString cancelled = QStringLiteral("Cancelled");
        QTest::newRow("listing of a folder download") << TransferSide::cloud << Shape::folder << "GET" << "list-type" << false << cancelled;
        QTest::newRow("HEAD of a folder marker") << TransferSide::local << Shape::folder << "HEAD" << "" << false << cancelled;
        QTest::newRow("GET of a download") << TransferSide::cloud << Shape::small_file << "GET" << "" << false << cancelled;
        QTest::newRow("PUT of a small upload") << TransferSide::local << Shape::small_file << "PUT" << "" << false << cancelled;
        QTest::newRow("create multipart upload") << TransferSide::local << Shape::large_file << "POST" << "uploads" << false << cancelled;
        QTest::newRow("upload part") << TransferSide::local << Shape::large_file << "PUT" << "partNumber" << false << cancelled;
        QTest::newRow("complete multipart upload") << TransferSide::local << Shape::large_file << "POST" << "uploadId" << false << cancelled;
        // The only row where the clean-up is held as well: the part upload stalls, the cancel
        // sends its abort, and that stalls too. The job must still end in time, with the longer
        // message.
        QTest::newRow("upload part, then its abort") << TransferSide::local << Shape::large_file << "PUT" << "partNumber" << true << LEFT_OPEN;
    }

    // Runs one job against a server that holds the row's request, cancels it from a second thread,
    // and measures the time from the cancel to the job's end signal.
    void a_cancel_ends_a_job_whatever_request_the_server_holds()
    {
        QFETCH(TransferSide, source_side);
        QFETCH(Shape, shape);
        QFETCH(QString, method);
        QFETCH(QString, query_param);
        QFETCH(bool, abort_held_too);
        QFETCH(QString, message);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        const QByteArray content = shape == Shape::large_file ? QByteArray(MULTIPART_FILE_BYTES, 'm') : QByteArray("bytes");
        QString name = QStringLiteral("one.bin");
        if (shape == Shape::folder) {
            name = QStringLiteral("album");
            if (source_side == TransferSide::cloud)
                server.put(BUCKET, "src/album/a.txt", content);
            else
                tree.make_file("src/album/a.txt", content);
        } else if (source_side == TransferSide::cloud) {
            server.put(BUCKET, "src/one.bin", content);
        } else {
            tree.make_file("src/one.bin", content);
        }
        tree.make_folder("dst");
        // Cloud paths start with the bucket name: a download goes from "photos/src" to the local
        // "dst", an upload from the local "src" to "photos/dst".
        auto worker = source_side == TransferSide::cloud
            ? cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item(name, shape == Shape::folder)},
                             BUCKET + "/src", tree.path("dst"))
            : cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item(name, shape == Shape::folder)},
                             tree.path("src"), BUCKET + "/dst");

        // The holds are in place before the job starts, so even its first request can be caught.
        // The row's own request comes first in the list, where the canceller looks for it.
        std::vector<std::unique_ptr<HeldRequests>> holds;
        holds.push_back(std::make_unique<HeldRequests>(
            *server.own(),
            RequestSelector{.count = 1000, .method = method.toStdString(), .query_param = query_param.toStdString()}));
        if (abort_held_too)
            holds.push_back(std::make_unique<HeldRequests>(
                *server.own(), RequestSelector{.count = 1000, .method = "DELETE", .query_param = "uploadId"}));
        TransferWorker* job = worker.get();
        // Written by the canceller thread and read by this one. The default value means that no
        // cancel was sent.
        std::atomic<std::chrono::steady_clock::time_point> cancelled_at{};
        // The cancel needs its own thread because run() keeps this one busy. If the request never
        // arrives, the thread leaves without cancelling and cancelled_at keeps its default value.
        std::thread canceller([&] {
            if (!holds.front()->wait_for(1))
                return;
            std::this_thread::sleep_for(CANCEL_AFTER);
            // Taken before cancel() is called, so time spent inside that call counts towards the
            // limit.
            cancelled_at = std::chrono::steady_clock::now();
            job->cancel();
        });
        std::chrono::steady_clock::time_point ended_at{};
        // A direct connection runs the lambda in the emitting thread at the moment of the signal.
        // A queued one would add the delay of an event loop to the measured time.
        connect(job, &TransferWorker::ended, job, [&ended_at] { ended_at = std::chrono::steady_clock::now(); },
                Qt::DirectConnection);
        TransferRecorder recorded(*worker);
        const bool ended = recorded.run(10000);
        // Dropped whether or not the job ended, and before the join and the wait below, so neither
        // has to wait on a request the server still holds.
        for (auto& hold : holds)
            hold->drop();
        // Joined before the first check that can return: destroying a joinable std::thread
        // terminates the program, and the lambda uses locals of this function.
        canceller.join();
        if (!ended) {
            // QFAIL returns from the function, so a late job has to finish first; its end signal
            // writes to a local variable.
            worker->wait();
            QFAIL("the job did not end within 10 s of its start");
        }
        // Without this check, a row whose request is never sent would be judged on a cancel that
        // did not happen.
        QVERIFY2(cancelled_at.load() != std::chrono::steady_clock::time_point{}, "the held request never came");
        QVERIFY2(recorded.end.cancelled(), qPrintable(recorded.message));
        QCOMPARE(recorded.message, message);
        // Counts from the cancel and not from the start: a job cancelled at 200 ms that ends at
        // 350 ms took 150 ms.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - cancelled_at.load());
        QVERIFY2(took < std::chrono::seconds(1), qPrintable(QStringLiteral("%1 ms after the cancel").arg(took.count())));
        QVERIFY(!server.keys(BUCKET).contains(QStringLiteral("dst/one.bin")));
        // Held requests are never applied: only an upload whose abort was held stays open.
        QCOMPARE(server.own()->unfinished_uploads().size(), std::size_t(abort_held_too ? 1 : 0));
    }
};

CVN_TEST_MAIN(TestTransferWorkerStalls)
#include "tst_transfer_worker_stalls.moc"
