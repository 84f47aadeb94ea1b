// The ZIP job with cloud ends: the built-in account (s3rver) and a named
// connection (our S3 test server), each way once, and the ways a job stops.
#include "storage/local/local_provider.h"
#include "storage/zip/zip_tools.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/writable_connection.h"
#include "support/fixtures/zip_runs.h"
#include "support/s3/cloud_account_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using cvn::Location;
using cvn::ZipJob;
using cvn::test::CloudAccountServer;
using cvn::test::run_zip_job;
using cvn::test::S3Backend;
using cvn::test::TempTree;
using cvn::test::WritableConnection;
using cvn::test::zip_member_names;

namespace {

// Comes between a run's error text and its staging path. A test that expects a kept staging folder
// appends run.staging, so the message must end with the very folder of that run.
const QString RETAINED = QStringLiteral("\nWorking files retained locally: ");

// The tree's path goes in as the root, which bundra_job's source factory hands to LocalProvider
// when is_local() holds.
Location local_location(const TempTree& tree)
{
    return Location(QStringLiteral("local"), QStringLiteral("Local"), QStringLiteral("local"), tree.path());
}

// Marked "cloud", so bundra_job's source factory takes its second branch and asks the connection
// for a provider.
Location connection_location(const WritableConnection& connection)
{
    return Location(QStringLiteral("connection:photos"), QStringLiteral("Photos"), QStringLiteral("cloud"),
                    connection.id);
}

// Bundra's job: sources of the connection and of the local tree, built by location.
ZipJob bundra_job(WritableConnection& connection, const TempTree& tree, const QString& operation,
                  const QStringList& paths, const QList<Location>& locations, const QString& destination,
                  bool local_destination)
{
    ZipJob job;
    job.operation = operation;
    // This describes the destination only. The sources may be of another kind, since
    // source_factory picks a provider for each location.
    job.provider_type = local_destination ? QStringLiteral("local") : QStringLiteral("cloud");
    job.local_root = tree.path();
    job.paths = paths;
    job.destination = destination;
    // Callers pass one location per path, in the same order: {"trip", "notes.txt"} goes with
    // {connection, local}, and two paths of one connection name that connection twice.
    job.source_locations = locations;
    // The connection is held by reference, so it must outlive the job's run. The return type is
    // spelled out because the local branch makes a unique_ptr<LocalProvider>, which has to convert
    // to the base type.
    job.source_factory = [&connection](const Location& location) -> std::unique_ptr<cvn::StorageProvider> {
        if (location.is_local())
            return std::make_unique<cvn::LocalProvider>(location.root());
        return connection.provider();
    };
    // Set for a cloud destination only. With a local one it stays empty and the result goes under
    // local_root.
    if (!local_destination)
        job.provider_factory = [&connection] { return connection.provider(); };
    return job;
}

}  // namespace

// Each test builds its own server and, where needed, its own TempTree, so no state passes between
// them. A test describes a ZipJob, lets run_zip_job carry it out, and then judges the returned
// record (end state, steps, staging path) together with what the server or the tree holds.
class TestZipWorkerCloud : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtin_cloud_compress_and_extract_in_place()
    {
        CloudAccountServer server(S3Backend::s3rver, {"alpha"});
        server.put("alpha", "docs/a.txt", "alpha");
        server.put("alpha", "docs/sub/b.txt", "bravo");
        // An empty object whose key ends in a slash stands for a folder without files. It has to
        // become a ZIP entry of its own and, after extraction, an object again.
        server.put("alpha", "only/", "");
        // The seconds are even because the classic ZIP time field counts in steps of two; an odd
        // value could come back one second off.
        const QDateTime written(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::UTC);
        server.set_last_modified("alpha", "docs/a.txt", written);
        ZipJob job;
        job.operation = "compress";
        job.provider_type = "cloud";
        job.account = server.settings();
        // One path has a leading slash and the other has none, and both start with the bucket. The
        // member names expected below show that the bucket is dropped: alpha/docs gives
        // docs/a.txt, /alpha/only/ gives only/.
        job.paths = QStringList{"alpha/docs", "/alpha/only/"};
        job.destination = "alpha/docs.zip";

        const auto compressed = run_zip_job(job);

        QVERIFY2(compressed.end.succeeded(), qPrintable(compressed.end.message()));
        // The ZIP is copied from the server into a local file because the name and time helpers
        // read an archive by its path.
        TempTree local;
        QFile file(local.path("docs.zip"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(server.get("alpha", "docs.zip"));
        // Closing flushes the buffered bytes, so the helpers below open a complete archive.
        file.close();
        QCOMPARE(zip_member_names(local.path("docs.zip")), (QStringList{"docs/a.txt", "docs/sub/b.txt", "only/"}));
        QCOMPARE(cvn::test::zip_member_time(local.path("docs.zip"), "docs/a.txt"), written.toSecsSinceEpoch());

        // The same job is used again: provider type and account carry over, while operation, paths
        // and destination are replaced.
        job.operation = "extract";
        job.paths = QStringList{"alpha/docs.zip"};
        job.destination = "alpha/out";
        const auto extracted = run_zip_job(job);

        QVERIFY2(extracted.end.succeeded(), qPrintable(extracted.end.message()));
        QCOMPARE(server.get("alpha", "out/docs/a.txt"), QByteArray("alpha"));
        QCOMPARE(server.get("alpha", "out/docs/sub/b.txt"), QByteArray("bravo"));
        QVERIFY(server.keys("alpha").contains("out/only/"));
        QCOMPARE(extracted.steps.first(), std::make_pair(0, QStringLiteral("Downloading docs.zip")));
        // Steps are pairs of percentage and text. This is the one before the last, so whatever the
        // run reports at its very end is not pinned down.
        QCOMPARE(extracted.steps.at(extracted.steps.size() - 2),
                 std::make_pair(95, QStringLiteral("Uploading docs.zip: alpha/out/docs/sub/b.txt")));
    }

    void named_connection_compress_and_extract_many()
    {
        WritableConnection connection("s3");
        connection.server().put_object("photos", "trip/p1.txt", "first");
        connection.server().put_object("photos", "trip/inner/p2.txt", "second");
        TempTree tree;
        tree.make_file("notes.txt", "local notes");
        tree.make_folder("out");
        const QList<Location> both{connection_location(connection), local_location(tree)};

        const auto compressed = run_zip_job(
            bundra_job(connection, tree, "compress", {"trip", "notes.txt"}, both, "bundle.zip", false));

        QVERIFY2(compressed.end.succeeded(), qPrintable(compressed.end.message()));
        QCOMPARE(compressed.success_message, QStringLiteral("ZIP created: bundle.zip"));
        QVERIFY(compressed.steps.contains(std::make_pair(0, QStringLiteral("Downloading p1.txt"))));
        QVERIFY(compressed.steps.contains(std::make_pair(95, QStringLiteral("Uploading ZIP to cloud…"))));
        // Starts false, so a run that sent no PUT for the ZIP fails too. With several such PUTs
        // the last one decides. "If-None-Match: *" lets a PUT succeed only while no object has
        // that key, so an existing archive is not overwritten.
        bool create_only = false;
        for (const auto& request : connection.server().requests())
            if (request.method == "PUT" && request.path.find("bundle.zip") != std::string::npos)
                create_only = request.header("if-none-match") == "*";
        QVERIFY(create_only);

        // The archive gets a folder named after it: bundle.zip lands in out/bundle. The success
        // message counts archives, not members, hence 1 for three files.
        const auto extracted = run_zip_job(bundra_job(connection, tree, "extract_many", {"bundle.zip"},
                                                      {connection_location(connection)}, "out", true));

        QVERIFY2(extracted.end.succeeded(), qPrintable(extracted.end.message()));
        QCOMPARE(extracted.success_message, QStringLiteral("Extracted 1 ZIP files"));
        QCOMPARE(tree.read("out/bundle/trip/p1.txt"), QByteArray("first"));
        QCOMPARE(tree.read("out/bundle/trip/inner/p2.txt"), QByteArray("second"));
        QCOMPARE(tree.read("out/bundle/notes.txt"), QByteArray("local notes"));
    }

    void too_little_headroom_stops_before_the_download()
    {
        WritableConnection connection("s3");
        connection.server().put_object("photos", "big.bin", std::string(1000, 'x'));
        TempTree tree;
        ZipJob job = bundra_job(connection, tree, "compress", {"big.bin"}, {connection_location(connection)},
                                "big.zip", true);
        // The source has 1000 bytes, so the headroom plus 999 is one byte short of what the
        // download needs.
        job.free_space = [](const QString&) { return cvn::ZIP_DOWNLOAD_HEADROOM + 999; };

        const auto run = run_zip_job(job);

        QCOMPARE(run.end.message(),
                 "Not enough disk headroom to download a ZIP source safely." + RETAINED + run.staging);
        QVERIFY(!tree.exists("big.zip"));
        QVERIFY(QFileInfo(run.staging).isDir());
        // Only a GET that names big.bin is ruled out; the job may still learn the object's size by
        // other requests.
        for (const auto& request : connection.server().requests())
            QVERIFY(!(request.method == "GET" && request.path.find("big.bin") != std::string::npos));
    }

    void a_stop_ends_a_stalled_download_and_keeps_staging()
    {
        WritableConnection connection("s3");
        connection.server().put_object("photos", "slow.bin", std::string(200000, 'x'));
        // Set before the job starts, so the download runs into it. The 60 second stall is far
        // above the 10 seconds allowed below, so a run that waited it out would fail the time
        // check.
        connection.server().stall_body({.method = "GET", .key = "slow.bin"}, 10, std::chrono::seconds(60));
        TempTree tree;
        QElapsedTimer timer;
        timer.start();

        const auto run = run_zip_job(
            bundra_job(connection, tree, "compress", {"slow.bin"}, {connection_location(connection)}, "slow.zip",
                       true),
            [](cvn::ZipWorker& worker, int, const QString& text) {
                // Cancels from the step callback once a download is announced, so the stop meets a
                // transfer that is already due.
                if (text.startsWith("Downloading"))
                    worker.cancel();
            });

        QVERIFY(run.end.cancelled());
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(run.end.message().endsWith(RETAINED + run.staging));
        QVERIFY(QFileInfo(run.staging).isDir());
        QVERIFY(!tree.exists("slow.zip"));
    }

    void a_failed_compress_leaves_nothing_at_the_destination()
    {
        WritableConnection connection("s3");
        connection.server().put_object("photos", "a.txt", "alpha");
        connection.server().put_object("photos", "b.txt", "bravo");
        // Fifty failures rather than one, so a client that repeats the GET still meets the error.
        // a.txt stays readable, which makes this a failure with one source good and one bad.
        connection.server().fail({.count = 50, .method = "GET", .key = "b.txt"}, 500, "InternalError");
        TempTree tree;

        const auto run = run_zip_job(bundra_job(connection, tree, "compress", {"a.txt", "b.txt"},
                                                {connection_location(connection), connection_location(connection)},
                                                "two.zip", true));

        QVERIFY(run.end.failed());
        QVERIFY(run.end.message().endsWith(RETAINED + run.staging));
        QVERIFY(!run.end.message().contains("Injected"));
        QVERIFY(!tree.exists("two.zip"));
        // Both sources live in the connection, so the tree began empty and must still be. Hidden
        // entries are listed as well, to catch a partial file under a dot name.
        QCOMPARE(QDir(tree.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{});
    }
};

CVN_TEST_MAIN(TestZipWorkerCloud)
#include "tst_zip_worker_cloud.moc"
