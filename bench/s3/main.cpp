// Upload and download of one large object and of many small ones, our S3 client
// against rclone, on s3rver and on our own test server; prints the ratios.
//
//   cvn_s3_bench <work folder> <large MiB> <small count> <small KiB>
#include "bench_tools.h"
#include "rclone_remote.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_transfers.h"
#include "support/s3/s3_test_server.h"
#include "support/s3/s3rver_process.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace cvn::s3;

using cvn::bench::fail;
using cvn::bench::goal_at_least;
using cvn::bench::run_rclone;
using cvn::bench::seconds_of;
using cvn::bench::write_random_file;

namespace {

// Both tools move small objects this many at a time.
constexpr int SMALL_PARALLEL = 16;
constexpr char BUCKET[] = "bench";
// Every row at least as fast as rclone.
constexpr double RCLONE_GOAL = 1.0;

using Target = cvn::bench::S3Target;

// One line of the printed table. Both figures are throughputs in the same unit, so a higher one is
// better and ours divided by rclone above 1 means ours was faster.
struct Row {
    std::string server;
    std::string what;
    double ours = 0;
    double rclone = 0;
    const char* unit = "";
};

// Hashes straight from the open file, which Qt reads in pieces, so the large object need not fit
// in memory. A download that left no file ends in the same failure as an unreadable one.
QByteArray sha256_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Runs job(i) for every i on SMALL_PARALLEL threads.
void in_parallel(int count, const std::function<void(int)>& job)
{
    // The threads share one counter: next++ hands an index to exactly one of them, and a quick
    // thread simply takes more. With a count of 3, indexes 0 to 2 are run and the threads that
    // draw 3 or more leave.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < SMALL_PARALLEL; ++t)
            threads.emplace_back([&] {
                for (int i = next++; i < count && !failed; i = next++) {
                    // An exception leaving a thread's function would end the process, so it is
                    // printed here and becomes a flag. The other threads look at the flag before
                    // their next job; jobs already running finish first.
                    try {
                        job(i);
                    } catch (const std::exception& error) {
                        std::fprintf(stderr, "bench: %s\n", error.what());
                        failed = true;
                    }
                }
            });
    }
    // The block above has joined its jthreads by now, so the flag is final and no job still uses
    // the caller's data.
    if (failed)
        fail("a small-object transfer failed");
}

// Fills the four rows for one running server. Each tool has its own keys and folders, and a
// download fetches what the same tool uploaded before it, so the uploads must come first. Hashing
// and counting stay outside the timed calls.
std::vector<Row> measure(const Target& target, const QString& work, qint64 large_bytes, int small_count)
{
    auto settings = S3ClientSettings::built_in_account(target.endpoint, target.key_id, target.secret);
    const auto client = S3Client::create(settings);
    const QString out = work + "/out-" + QString::fromStdString(target.name);
    // Files of an earlier run must go: rclone skips files that are already there unchanged, which
    // would flatter its time, and the file count at the end would include the leftovers.
    QDir(out).removeRecursively();
    QDir().mkpath(out + "/ours-small");
    QDir().mkpath(out + "/rclone-small");
    const QString remote = QStringLiteral("bench:%1/").arg(BUCKET);
    const QString large = work + "/large.bin";
    // The argument is in MiB but the rate is in decimal megabytes: 256 MiB is 268,435,456 bytes,
    // so about 268.4 here.
    const double megabytes = double(large_bytes) / 1e6;
    std::vector<Row> rows;

    Row up{target.name, "large upload", 0, 0, "MB/s"};
    up.ours = megabytes / seconds_of([&] { upload_file(*client, {large.toStdString(), BUCKET, "ours/large.bin"}); });
    up.rclone = megabytes / seconds_of([&] { run_rclone(target, work, {"copyto", large, remote + "rclone/large.bin"}); });
    rows.push_back(up);

    Row down{target.name, "large download", 0, 0, "MB/s"};
    down.ours = megabytes / seconds_of([&] {
        download_file(*client, {BUCKET, "ours/large.bin", {}, {}, (out + "/ours-large.bin").toStdString()});
    });
    down.rclone = megabytes / seconds_of([&] {
        run_rclone(target, work, {"copyto", remote + "rclone/large.bin", out + "/rclone-large.bin"});
    });
    rows.push_back(down);
    // The source is hashed once and both results are held against it, before the lines below
    // remove them. The source itself stays, as the next server's run uploads it again.
    const QByteArray expected = sha256_of(large);
    if (sha256_of(out + "/ours-large.bin") != expected || sha256_of(out + "/rclone-large.bin") != expected)
        fail("a large download differs from its source");
    client->delete_objects({BUCKET, {{"ours/large.bin", {}}, {"rclone/large.bin", {}}}});
    QFile::remove(out + "/ours-large.bin");
    QFile::remove(out + "/rclone-large.bin");

    const QString small = work + "/small";
    const auto objects_per_second = [&](double seconds) { return small_count / seconds; };
    Row small_up{target.name, "small uploads", 0, 0, "objects/s"};
    small_up.ours = objects_per_second(seconds_of([&] {
        in_parallel(small_count, [&](int i) {
            const std::string name = std::to_string(i);
            upload_file(*client, {(small + "/" + QString::number(i)).toStdString(), BUCKET, "ours-small/" + name});
        });
    }));
    const QString parallel = QString::number(SMALL_PARALLEL);
    small_up.rclone = objects_per_second(seconds_of([&] {
        // rclone gets the same number of parallel transfers as in_parallel has threads, so the row
        // compares the clients and not their settings.
        run_rclone(target, work, {"copy", small, remote + "rclone-small", "--transfers", parallel, "--checkers", parallel});
    }));
    rows.push_back(small_up);

    Row small_down{target.name, "small downloads", 0, 0, "objects/s"};
    // The listing is inside the timed part because rclone copy has to list its source too.
    small_down.ours = objects_per_second(seconds_of([&] {
        std::vector<ObjectSummary> listed;
        client->list_objects_v2_pages({BUCKET, "ours-small/"}, [&](const ListObjectsV2Page& page) {
            listed.insert(listed.end(), page.objects.begin(), page.objects.end());
        });
        in_parallel(int(listed.size()), [&](int i) {
            const ObjectSummary& object = listed[std::size_t(i)];
            // The local name is what follows the key's last slash: "ours-small/17" is saved as
            // "17".
            DownloadFileArgs args{BUCKET, object.key, {}, {},
                                  (out + "/ours-small/").toStdString() + object.key.substr(object.key.rfind('/') + 1)};
            args.expected_size = object.size;
            download_file(*client, args);
        });
    }));
    small_down.rclone = objects_per_second(seconds_of([&] {
        run_rclone(target, work,
                   {"copy", remote + "rclone-small", out + "/rclone-small", "--transfers", parallel, "--checkers", parallel});
    }));
    rows.push_back(small_down);
    // QDir counts "." and ".." as well, hence the 2: 100 objects must give 102 entries.
    if (QDir(out + "/ours-small").count() != uint(small_count) + 2 || QDir(out + "/rclone-small").count() != uint(small_count) + 2)
        fail("a small-object download is incomplete");
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own name is the first argument, so four given ones make 5.
    if (arguments.size() != 5)
        fail("usage: cvn_s3_bench <work folder> <large MiB> <small count> <small KiB>");
    const QString work = arguments[1];
    const qint64 large_bytes = arguments[2].toLongLong() * 1024 * 1024;
    const int small_count = arguments[3].toInt();
    const qint64 small_bytes = arguments[4].toLongLong() * 1024;
    if (!QDir().mkpath(work + "/small"))
        fail("cannot create " + work);
    // Opening for writing leaves an empty file, which run_rclone names as rclone's configuration.
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);
    write_random_file(work + "/large.bin", large_bytes, 1);
    // The large file took 1 as its last argument, so the small ones count from 2 and no two files
    // share a value.
    for (int i = 0; i < small_count; ++i)
        write_random_file(work + "/small/" + QString::number(i), small_bytes, quint32(i + 2));

    std::vector<Row> rows;
    {
        // Lives only in this block, so it is destroyed before the second server is made.
        cvn::test::S3rverProcess s3rver({BUCKET});
        const auto measured = measure({"s3rver", s3rver.endpoint(), s3rver.key_id(), s3rver.secret()}, work,
                                      large_bytes, small_count);
        rows.insert(rows.end(), measured.begin(), measured.end());
    }
    {
        cvn::test::S3TestServer server;
        server.create_bucket(BUCKET);
        const auto measured = measure({"our server", server.endpoint(), server.key_id(), server.secret()}, work,
                                      large_bytes, small_count);
        rows.insert(rows.end(), measured.begin(), measured.end());
    }

    std::printf("%-12s %-16s %18s %18s %8s\n", "server", "row", "ours", "rclone", "ratio");
    for (const Row& row : rows)
        std::printf("%-12s %-16s %8.1f %-9s %8.1f %-9s %7.2f  %s\n", row.server.c_str(), row.what.c_str(), row.ours,
                    row.unit, row.rclone, row.unit, row.ours / row.rclone,
                    goal_at_least(row.ours / row.rclone, RCLONE_GOAL).constData());
    std::printf("ratio: our throughput over rclone's (above 1 is faster)\n");
    return 0;
}
