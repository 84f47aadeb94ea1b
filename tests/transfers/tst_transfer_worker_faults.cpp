// Cloud transfers against our own S3 server, whose request log and injected
// faults show what s3rver cannot: sources deleted only after the whole copy,
// cancels at the points they take effect, object keys that would escape the
// chosen folder or be read as other keys (left out, the rest copied), and
// downloads that fail half-way.
#include "transfers/transfer_worker.h"

#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/fixtures/transfer_recorder.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "transfers/transfer_job.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using cvn::JobErrorKind;
using cvn::TransferItem;
using cvn::TransferOperation;
using cvn::test::TransferSide;
using cvn::TransferWorker;
using cvn::test::CloudAccountServer;
using cvn::test::LoggedRequest;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::test::TransferRecorder;
using cvn::test::cloud_transfer;
using cvn::test::transfer_item;

namespace {

// The one bucket that the tests share as a name only: each test starts its own server with it, so
// no keys carry over from one test to the next.
const QString BUCKET = QStringLiteral("photos");

// Matches both S3 ways of deleting: a DELETE request, and the batch form, a POST with a "delete"
// query parameter. The abort of a multipart upload is a DELETE as well and would match, so use
// this on logs where such an abort plays no part.
bool deletes(const LoggedRequest& request)
{
    return request.method == "DELETE" || (request.method == "POST" && request.has_query_param("delete"));
}

// Every file below the folder, part files included, relative to it.
QStringList files_below(const QString& folder)
{
    // Folders themselves are not listed, so an empty directory gives the same empty list as no
    // directory. Hidden files are included so that a leftover with a leading dot cannot go
    // unnoticed.
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order, and callers compare the result with a literal list, so it
    // has to be sorted here.
    found.sort();
    return found;
}

// Seeds a folder marker and four files, two of them one level deeper. ALBUM_KEYS lists the same
// five keys and must be kept in step: a key added only here would go unchecked after a move or a
// cancel.
void seed_album(const CloudAccountServer& server)
{
    server.put(BUCKET, "src/album/");
    server.put(BUCKET, "src/album/1.jpg", "one");
    server.put(BUCKET, "src/album/2.jpg", "two");
    server.put(BUCKET, "src/album/sub/3.jpg", "three");
    server.put(BUCKET, "src/album/sub/4.jpg", "four");
}

// "sl/kept.txt", "after.txt", the odd key holding "ODD" and its twin "twin"
// (a marker twin holds nothing).
void seed_beside_twin(const CloudAccountServer& server, const QString& key, const QString& twin)
{
    const std::string bucket = BUCKET.toStdString();
    server.own()->put_object(bucket, "sl/kept.txt", "kept");
    server.own()->put_object(bucket, "after.txt", "after");
    server.own()->put_object(bucket, key.toStdString(), "ODD");
    // An empty twin means there is no second key to seed. Storing "ODD" under one key and "twin"
    // under the other lets a test tell from the bytes which of the two was read.
    if (!twin.isEmpty())
        server.own()->put_object(bucket, twin.toStdString(), twin.endsWith('/') ? "" : "twin");
}

const QStringList ALBUM_KEYS{"src/album/", "src/album/1.jpg", "src/album/2.jpg", "src/album/sub/3.jpg",
                             "src/album/sub/4.jpg"};

}  // namespace

// addColumn and QFETCH carry values through Qt's meta type system, so the enum has to be declared
// to it. The macro must stand outside every namespace.
Q_DECLARE_METATYPE(TransferSide)

class TestTransferWorkerFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the function with the "_data" suffix first to fill the table, then runs the
    // test of the same name once per row. Renaming one of the pair without the other leaves the
    // test without its rows.
    void a_move_deletes_only_after_the_whole_copy_data()
    {
        QTest::addColumn<TransferSide>("target_side");
        QTest::newRow("within the cloud") << TransferSide::cloud;
        QTest::newRow("to the local disk") << TransferSide::local;
    }

    void a_move_deletes_only_after_the_whole_copy()
    {
        QFETCH(TransferSide, target_side);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed_album(server);
        TempTree tree;
        const QString target = target_side == TransferSide::cloud ? BUCKET + "/dst" : tree.path();
        // Seeding may itself add entries to the request log. The count is taken after it, so that
        // the loop below can skip every request numbered up to this one and judge the transfer
        // alone.
        const int seeded = server.own()->request_count();
        auto worker = cloud_transfer(server, TransferSide::cloud, target_side, {transfer_item("album", true)}, BUCKET + "/src",
                                target, TransferOperation::cut);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        for (const QString& key : ALBUM_KEYS)
            QVERIFY2(!server.keys(BUCKET).contains(key), qPrintable(key));

        // Request numbers serve as the clock, and 0 means "not seen". If the copies were requests
        // 12 to 15 and the first delete 16, the check 16 > 15 holds; with no delete at all, 0 > 15
        // fails, so a missing delete is caught too.
        int last_copy = 0;
        int first_delete = 0;
        int copy_count = 0;
        for (const LoggedRequest& request : server.own()->requests()) {
            if (request.number <= seeded)
                continue;
            // Only the earliest delete matters: if that one comes after the last copy, the later
            // ones do as well.
            if (deletes(request) && first_delete == 0)
                first_delete = request.number;
            // What counts as a copy depends on the target. Within the cloud it is a PUT naming its
            // source in a header; to the disk it is a GET of an object. The listing is a GET on
            // the bucket path, without "/album/" in it, and so is not counted.
            if (target_side == TransferSide::cloud ? request.method == "PUT" && request.has_header("x-amz-copy-source")
                                                   : request.method == "GET" && request.path.find("/album/") != std::string::npos) {
                last_copy = request.number;
                ++copy_count;
            }
        }
        // The album has four files. The bound is not exact, because a request for the folder
        // marker may be counted too. It also keeps the order check from passing on an empty log,
        // where last_copy would still be 0.
        QVERIFY(copy_count >= 4);
        QVERIFY2(first_delete > last_copy, qPrintable(QStringLiteral("first delete %1, last copy %2")
                                                          .arg(first_delete)
                                                          .arg(last_copy)));
    }

    void cancel_after_a_moves_copy_keeps_the_source_data()
    {
        QTest::addColumn<TransferSide>("target_side");
        QTest::addColumn<bool>("is_dir");
        QTest::addColumn<QString>("message");
        // Copies within the cloud are the server's: the one running finishes.
        QTest::newRow("a folder within the cloud") << TransferSide::cloud << true
                                             << QStringLiteral("Cancelled. Source retained; destination may contain copied files.");
        // A download stops inside the file, and nothing of it is kept.
        QTest::newRow("a file to the local disk") << TransferSide::local << false << QStringLiteral("Cancelled");
    }

    void cancel_after_a_moves_copy_keeps_the_source()
    {
        QFETCH(TransferSide, target_side);
        QFETCH(bool, is_dir);
        QFETCH(QString, message);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed_album(server);
        TempTree tree;
        // The source is the folder that holds the selected item, not the item itself: "album" lies
        // in "photos/src", and "1.jpg" in "photos/src/album".
        const QString source = is_dir ? BUCKET + "/src" : BUCKET + "/src/album";
        const QString target = target_side == TransferSide::cloud ? BUCKET + "/dst" : tree.path();
        auto worker = cloud_transfer(server, TransferSide::cloud, target_side, {transfer_item(is_dir ? "album" : "1.jpg", is_dir)},
                                source, target, TransferOperation::cut);
        // The hook runs while the transfer does and needs only a plain pointer. Ownership stays
        // with worker, which lives until the end of the test, past run().
        TransferWorker* job = worker.get();
        // While the copy runs; either way the cancel keeps the source.
        server.own()->before({.method = target_side == TransferSide::cloud ? "PUT" : "GET"}, [job] { job->cancel(); });
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(recorded.end.cancelled());
        QCOMPARE(recorded.message, message);
        // A move that is cancelled must leave the whole source, so all five keys are checked, in
        // the single file case too.
        for (const QString& key : ALBUM_KEYS)
            QVERIFY2(server.keys(BUCKET).contains(key), qPrintable(key));
        // Within the cloud the copy goes on to its end although the cancel came during it: even
        // the file in the subfolder has arrived. What the cancel prevents is the delete step. On
        // the disk nothing may remain, part files included.
        if (target_side == TransferSide::cloud)
            QVERIFY(server.keys(BUCKET).contains(QStringLiteral("dst/album/sub/4.jpg")));
        else
            QCOMPARE(files_below(tree.path()), QStringList{});
    }

    void cancel_inside_a_folder_begins_no_further_file_data()
    {
        QTest::addColumn<TransferSide>("source_side");
        QTest::newRow("download") << TransferSide::cloud;
        QTest::newRow("upload") << TransferSide::local;
    }

    void cancel_inside_a_folder_begins_no_further_file()
    {
        QFETCH(TransferSide, source_side);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        // Far more files than are expected to be in flight at once. With only a handful, all might
        // have begun before the cancel, and the upper bound below would fail with nothing wrong.
        constexpr int FILES = 40;
        for (int i = 0; i < FILES; ++i) {
            // The number is padded to two digits, so 5 gives "many/f05.txt". The hook below names
            // that file, and a change to the pattern here must be made there too, or the cancel
            // never comes.
            const QString name = QStringLiteral("many/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            if (source_side == TransferSide::cloud)
                server.put(BUCKET, "src/" + name, "content");
            else
                tree.make_file("src/" + name, "content");
        }
        const bool download = source_side == TransferSide::cloud;
        auto worker = download ? cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("many", true)},
                                           BUCKET + "/src", tree.path("dst"))
                               : cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("many", true)},
                                           tree.path("src"), BUCKET + "/dst");
        TransferWorker* job = worker.get();
        // The hook is tied to one file inside the folder rather than to the first request, so the
        // job is already past its listing or scan when the cancel arrives. The key is
        // "src/many/f05.txt" for a download and "dst/many/f05.txt" for an upload.
        server.own()->before({.method = download ? "GET" : "PUT", .key = (download ? "src" : "dst") + std::string("/many/f05.txt")},
                             [job] { job->cancel(); });
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(recorded.end.cancelled());
        QCOMPARE(recorded.message, QStringLiteral("Cancelled"));
        // The filter ends in "f" so that the folder marker "dst/many/" is not counted as a written
        // file.
        const int written = download ? int(files_below(tree.path("dst/many")).size())
                                     : int(server.keys(BUCKET).filter(QStringLiteral("dst/many/f")).size());
        // The files already begun finish; no further one starts.
        QVERIFY2(written >= 1 && written < FILES, qPrintable(QString::number(written)));
        // The count above would take in part files, so their absence is checked separately: a
        // download that was cut short must not leave its ".part" file behind.
        if (download) {
            for (const QString& name : files_below(tree.path("dst/many")))
                QVERIFY2(!name.endsWith(QStringLiteral(".part")), qPrintable(name));
        }
    }

    void a_cancel_stops_one_large_file_mid_file_data()
    {
        QTest::addColumn<TransferSide>("source_side");
        QTest::newRow("upload") << TransferSide::local;
        QTest::newRow("download") << TransferSide::cloud;
    }

    // One file, so no step between files could stop it: the job's cancel must
    // reach the parts in flight. Parts from the fifth on are held back by the
    // server for longer than the cancel may take, and the cancel comes when
    // the sixth arrives, with half the file moved.
    void a_cancel_stops_one_large_file_mid_file()
    {
        QFETCH(TransferSide, source_side);
        const bool download = source_side == TransferSide::cloud;
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        QByteArray content(64 * 1024 * 1024, 'x');
        // Writes the block number into the first byte of each 4 KiB block, so that the content is
        // not one uniform run. The cast keeps the low byte, so the value starts again at 0 after
        // 256 blocks, which is 1 MiB.
        for (qsizetype i = 0; i < content.size(); i += 4096)
            content[i] = char(i / 4096);
        // Only the download finds an older file at its destination. It must survive the cancel
        // unchanged, which shows that the new content does not go straight into the final file.
        const QByteArray older("last week's copy");
        if (download) {
            server.put(BUCKET, "src/big.bin", content);
            tree.make_file("dst/big.bin", older);
        } else {
            tree.make_file("src/big.bin", content);
        }
        auto worker = download ? cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("big.bin")},
                                                BUCKET + "/src", tree.path("dst"))
                               : cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("big.bin")},
                                                tree.path("src"), BUCKET + "/dst");
        TransferWorker* job = worker.get();
        // Selects only the requests that carry file content, so that "fifth" and "sixth" below
        // count parts. The requests that open or abort an upload are not PUTs with a "partNumber"
        // and do not shift the count.
        const cvn::test::RequestSelector parts = download
            ? cvn::test::RequestSelector{.method = "GET", .key = "src/big.bin"}
            : cvn::test::RequestSelector{.method = "PUT", .query_param = "partNumber"};
        // Must stay well above the one second allowed at the end. A cancel that waited for a held
        // part would take about 4000 ms and fail the check, while one that reaches the parts in
        // flight ends long before the server answers.
        constexpr auto HELD_BACK = std::chrono::seconds(4);
        // The large count covers every part from the fifth to the end of the file, with room for
        // repeated attempts.
        server.own()->delay({.nth = 5, .count = 1000, .method = parts.method, .query_param = parts.query_param,
                             .key = parts.key},
                            HELD_BACK);
        // Atomic, so that the hook may set it from a thread other than the one that reads it after
        // the run. The default value stands for "no cancel yet".
        std::atomic<std::chrono::steady_clock::time_point> cancelled_at{};
        server.own()->before({.nth = 6, .method = parts.method, .query_param = parts.query_param, .key = parts.key},
                             [job, &cancelled_at] {
                                 cancelled_at = std::chrono::steady_clock::now();
                                 job->cancel();
                             });
        // The direct connection takes the time at the moment the signal is emitted. A queued one
        // would add the wait for the event loop to the measured time. It has to be made before
        // run(), or the signal would be missed.
        std::chrono::steady_clock::time_point ended_at{};
        connect(job, &TransferWorker::ended, job, [&ended_at] { ended_at = std::chrono::steady_clock::now(); },
                Qt::DirectConnection);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.end.cancelled(), qPrintable(recorded.message));
        QCOMPARE(recorded.message, QStringLiteral("Cancelled"));
        // Without a cancel the difference below would be measured from the clock's epoch and say
        // nothing about the transfer.
        QVERIFY2(cancelled_at.load() != std::chrono::steady_clock::time_point{}, "the cancel never came");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - cancelled_at.load());
        QVERIFY2(took < std::chrono::seconds(1), qPrintable(QStringLiteral("%1 ms after the cancel").arg(took.count())));
        if (download) {
            // The old bytes are still there, and the folder holds no second file, so the partly
            // downloaded content was removed.
            QCOMPARE(tree.read("dst/big.bin"), older);
            QCOMPARE(files_below(tree.path("dst")), QStringList{"big.bin"});
        } else {
            // S3 keeps the parts of a multipart upload until it is completed or aborted, and they
            // do not show up as an object. A missing key is therefore not enough; the list of open
            // uploads must be empty as well.
            QVERIFY(!server.keys(BUCKET).contains(QStringLiteral("dst/big.bin")));
            QVERIFY(server.own()->unfinished_uploads().empty());
            // Control: the upload was under way, and then aborted.
            const std::vector<LoggedRequest> log = server.own()->requests();
            const auto aborts = std::count_if(log.cbegin(), log.cend(), [](const LoggedRequest& request) {
                return request.method == "DELETE" && request.has_query_param("uploadId");
            });
            QCOMPARE(aborts, 1);
        }
    }

    // The file pool hands the failure on as it is: a dropped connection on one
    // file of a folder upload ends the job as a connection failure.
    void a_lost_connection_inside_a_folder_upload_is_a_connection_failure()
    {
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        TempTree tree;
        for (int i = 0; i < 6; ++i)
            tree.make_file(QStringLiteral("src/many/f%1.txt").arg(i), "content");
        // The drop is repeated up to 1000 times, so that retries of "f3.txt" fail too. A single
        // dropped connection could be made good by a second attempt, and the job would then
        // succeed.
        server.own()->drop_connection({.count = 1000, .method = "PUT", .key = "dst/many/f3.txt"});
        auto worker = cloud_transfer(server, TransferSide::local, TransferSide::cloud, {transfer_item("many", true)},
                                     tree.path("src"), BUCKET + "/dst");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.end.failed(), qPrintable(recorded.message));
        // Both views of the result are checked: the kind says why the job ended, and the status is
        // what is derived from the same end for display. A generic failure kind would pass the
        // second check but not this one.
        QCOMPARE(recorded.end.kind(), JobErrorKind::connection);
        QCOMPARE(cvn::transfer_end_status(recorded.end), cvn::TransferStatus::failed);
        // Control: the folder's marker was written, so the upload itself ran.
        QVERIFY(server.keys(BUCKET).contains(QStringLiteral("dst/many/")));
    }

    void keys_that_would_leave_the_folder_are_left_out_data()
    {
        // Placed under "chosen/photos", both "../evil" and "dl/../../evil" would end up as
        // "chosen/evil", outside the copied folder. "dl/./evil" and "dl//evil" would stay inside
        // but be written as "dl/evil", a different key.
        QTest::addColumn<QString>("key");
        QTest::newRow("parent step at the top") << "../evil";
        QTest::newRow("parent steps inside") << "dl/../../evil";
        QTest::newRow("current step") << "dl/./evil";
        QTest::newRow("empty step") << "dl//evil";
        QTest::newRow("control: a plain key") << "dl/evil";
    }

    void keys_that_would_leave_the_folder_are_left_out()
    {
        QFETCH(QString, key);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        server.own()->put_object(BUCKET.toStdString(), "dl/good.txt", "good");
        server.own()->put_object(BUCKET.toStdString(), key.toStdString(), "evil");
        TempTree tree;
        // The chosen folder lies three levels down, and the files are later listed from the root
        // of the tree. A file that climbed out of it by a step or two would still be found there.
        const QString chosen = tree.make_folder("a/b/chosen");
        // The whole bucket, as a folder dropped from the cloud's top level.
        auto worker = cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item(BUCKET, true)}, QString(),
                                chosen);
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        // The control row proves that the other rows fail because of the shape of their key: the
        // same bytes under a plain key are copied and the job succeeds.
        if (key == QLatin1String("dl/evil")) {
            QVERIFY2(recorded.ok, qPrintable(recorded.message));
            QCOMPARE(files_below(tree.path()), (QStringList{"a/b/chosen/photos/dl/evil", "a/b/chosen/photos/dl/good.txt"}));
            return;
        }
        // The safe key is copied; the job still fails, naming the one it left out.
        QCOMPARE(cvn::transfer_end_status(recorded.end), cvn::TransferStatus::failed);
        QCOMPARE(recorded.message, QStringLiteral("Skipped 1 item that could not be copied: “photos/") + key
                                       + QStringLiteral("” (name with an empty, “.” or “..” part). Everything else was copied."));
        QCOMPARE(files_below(tree.path()), QStringList{"a/b/chosen/photos/dl/good.txt"});
        QCOMPARE(recorded.progress.last().second, QStringLiteral("Processed 1/1: photos"));  // never "Completed"
    }

    // Each key sits in "sl" beside the key the path rules would read it as.
    void a_listed_key_is_never_fetched_as_another_data()
    {
        // The twin is the key that results when the steps are resolved or the backslash is read as
        // a separator. It is empty where no such object is seeded.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("twin");
        QTest::addColumn<QString>("reason");
        const QString steps = QStringLiteral("name with an empty, “.” or “..” part");
        QTest::newRow("empty step after the folder") << "sl//double.txt" << "sl/double.txt" << steps;
        QTest::newRow("empty step alone") << "sl//alone.txt" << "" << steps;
        QTest::newRow("current step") << "sl/./x" << "sl/x" << steps;
        QTest::newRow("parent step") << "sl/../x" << "x" << steps;
        QTest::newRow("marker with an empty step") << "sl/a//" << "sl/a/" << steps;
        QTest::newRow("marker holding bytes") << "sl/notes/" << "sl/notes" << steps;
        QTest::newRow("backslash") << "sl/back\\slash.txt" << "sl/back/slash.txt" << QStringLiteral("name with a “\\”");
    }

    void a_listed_key_is_never_fetched_as_another()
    {
        QFETCH(QString, key);
        QFETCH(QString, twin);
        QFETCH(QString, reason);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        const std::string bucket = BUCKET.toStdString();
        seed_beside_twin(server, key, twin);
        TempTree tree;
        const int seeded = server.own()->request_count();
        auto worker = cloud_transfer(server, TransferSide::cloud, TransferSide::local,
                                     {transfer_item("sl", true), transfer_item("after.txt")}, BUCKET, tree.path());
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());

        // The rest of the selection is copied; the job ends naming the key it left out.
        QCOMPARE(recorded.message, QStringLiteral("Skipped 1 item that could not be copied: “photos/") + key
                                       + QStringLiteral("” (") + reason + QStringLiteral("). Everything else was copied."));
        QStringList expected{"after.txt", "sl/kept.txt"};
        // The twin is expected on disk only if it is a file inside "sl". "sl/double.txt"
        // qualifies; "x" lies outside the selection, "sl/a/" is a marker that yields a folder, and
        // an empty twin does not exist.
        const bool twin_copied = twin.startsWith(QLatin1String("sl/")) && !twin.endsWith('/');
        if (twin_copied)
            expected.append(twin);
        expected.sort();
        QCOMPARE(files_below(tree.path()), expected);
        // The file must hold "twin". Finding "ODD" would mean that the left out key had been
        // written over its neighbour.
        if (twin_copied)
            QCOMPARE(tree.read(twin), QByteArray("twin"));
        // files_below does not list folders, so the one made from the marker twin needs its own
        // check.
        if (twin.endsWith('/'))
            QVERIFY(QFileInfo(tree.path(twin)).isDir());
        // Only the listed keys that were copied were asked for, each as listed.
        QStringList fetched;
        for (const LoggedRequest& request : server.own()->requests()) {
            // Keeps requests for objects, whose path starts with "/photos/", and drops listings,
            // which carry "list-type" in the query. The rfind call with position 0 is a test for a
            // prefix.
            const bool object_request = request.path.rfind('/' + bucket + '/', 0) == 0
                && request.query.find("list-type") == std::string::npos;
            if (request.number > seeded && object_request && (request.method == "GET" || request.method == "HEAD"))
                fetched.append(QUrl::fromPercentEncoding(QByteArray::fromStdString(request.path)));
        }
        QStringList asked;
        for (const QString& file : expected)
            asked.append('/' + BUCKET + '/' + file);
        // A file may be asked for more than once, for example by a HEAD and then a GET, and that
        // is allowed here. A request for the odd key would remain as an extra entry, such as
        // "/photos/sl//double.txt". The other list is already in order, since expected was sorted
        // and each entry gets the same prefix.
        fetched.removeDuplicates();
        fetched.sort();
        QCOMPARE(fetched, asked);
    }

    // Within the cloud no key is rebuilt from path steps: each is copied as
    // listed, with its own bytes.
    void a_cloud_copy_keeps_every_key_as_listed_data() { a_listed_key_is_never_fetched_as_another_data(); }

    void a_cloud_copy_keeps_every_key_as_listed()
    {
        QFETCH(QString, key);
        QFETCH(QString, twin);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        const std::string bucket = BUCKET.toStdString();
        seed_beside_twin(server, key, twin);
        auto worker = cloud_transfer(server, TransferSide::cloud, TransferSide::cloud,
                                     {transfer_item("sl", true), transfer_item("after.txt")}, BUCKET, BUCKET + "/dst");
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));

        // Takes off the four characters of "dst/", so "dst/sl//double.txt" becomes
        // "sl//double.txt" and can be compared with the source key character by character.
        std::vector<std::string> copied;
        for (const std::string& source : server.own()->keys(bucket)) {
            if (source.rfind("dst/", 0) == 0)
                copied.push_back(source.substr(4));
        }
        // Everything outside "dst/" was selected, except the "x" that is seeded for the parent
        // step row. The key "sl/../x" is not left out: it begins with "sl/" and must arrive as
        // "dst/sl/../x".
        std::vector<std::string> sources;
        for (const std::string& source : server.own()->keys(bucket)) {
            if (source.rfind("dst/", 0) != 0 && source != "x")  // "x" lies outside the copied folder
                sources.push_back(source);
        }
        QCOMPARE(copied, sources);
        // Equal key lists do not show that the contents match. Comparing the bytes catches a copy
        // that read "twin" where "ODD" was listed, or the reverse.
        for (const std::string& source : sources)
            QCOMPARE(server.own()->object(bucket, "dst/" + source)->data, server.own()->object(bucket, source)->data);
    }

    void a_folder_download_asks_once_per_file()
    {
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        seed_album(server);
        TempTree tree;
        const int seeded = server.own()->request_count();
        auto worker = cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("album", true)},
                                BUCKET + "/src", tree.path());
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY2(recorded.ok, qPrintable(recorded.message));
        QCOMPARE(files_below(tree.path("album")), (QStringList{"1.jpg", "2.jpg", "sub/3.jpg", "sub/4.jpg"}));

        // Duplicates are kept on purpose, unlike in the test of odd keys: a HEAD before a
        // download, a second GET or a second listing would add an entry and fail the comparison.
        QStringList asked;
        for (const LoggedRequest& request : server.own()->requests()) {
            if (request.number > seeded)
                asked.push_back(QString::fromStdString(request.method + ' ' + request.path));
        }
        // Files of a folder may be requested in any order, so only the set of requests is
        // compared. The folder marker is not among them, as the listing alone is enough to know of
        // it.
        asked.sort();
        const QString folder = "GET /" + BUCKET + "/src/album/";
        QCOMPARE(asked, (QStringList{"GET /" + BUCKET, folder + "1.jpg", folder + "2.jpg", folder + "sub/3.jpg",
                                     folder + "sub/4.jpg"}));
    }

    void a_failed_download_keeps_the_existing_file_data()
    {
        QTest::addColumn<bool>("in_a_folder");
        QTest::newRow("one file") << false;
        QTest::newRow("a file of a folder") << true;
    }

    void a_failed_download_keeps_the_existing_file()
    {
        QFETCH(bool, in_a_folder);
        CloudAccountServer server(S3Backend::own, {BUCKET.toStdString()});
        // Large enough for the connection to break inside the body, after some new content has
        // already been received.
        const std::string large(3 * 1024 * 1024, 'n');
        server.own()->put_object(BUCKET.toStdString(), "d/box/new.bin", large);
        server.own()->put_object(BUCKET.toStdString(), "d/box/other.txt", "other");
        TempTree tree;
        tree.make_file("box/new.bin", "the old content");
        // Every attempt breaks off after part of the body.
        server.own()->drop_connection({.count = 1000, .method = "GET", .key = "d/box/new.bin"});
        // Both forms write to the same local file, "box/new.bin": once as part of the folder
        // "box", once as a single item placed into "box". The checks on the old content can thus
        // be shared.
        auto worker = in_a_folder ? cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("box", true)},
                                              BUCKET + "/d", tree.path())
                                  : cloud_transfer(server, TransferSide::cloud, TransferSide::local, {transfer_item("new.bin")},
                                              BUCKET + "/d/box", tree.path("box"));
        TransferRecorder recorded(*worker);
        QVERIFY(recorded.run());
        QVERIFY(!recorded.ok);
        QCOMPARE(tree.read("box/new.bin"), QByteArray("the old content"));
        // One failed file does not keep the rest of the folder from being copied, so "other.txt"
        // is expected beside the old file. The exact list also rules out a part file left by the
        // broken download.
        const QStringList expected = in_a_folder ? QStringList{"new.bin", "other.txt"} : QStringList{"new.bin"};
        QCOMPARE(files_below(tree.path("box")), expected);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// at the end of it for the slots to be found.
CVN_TEST_MAIN(TestTransferWorkerFaults)
#include "tst_transfer_worker_faults.moc"
