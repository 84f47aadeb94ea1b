// A write-enabled named connection's provider against rclone on s3rver: one
// large create-only upload in one put and in parts, with our peak memory; a
// folder of many objects moved to the connection's Trash against rclone's
// server-side move; and many small uploads into one folder at 1x, 10x and
// 100x, whose time per file must stay flat. s3rver reads and stats every file
// of a folder for each listing, however narrow its prefix, so its time per
// upload grows with the folder whatever the client asks; the small uploads
// run there at the two smaller sizes and on our own test server, which lists
// a prefix from a sorted map as S3 does, at all three.
//
//   cvn_connection_write_bench <work folder> <large MiB> <trash objects> <small uploads, smallest size>
#include "bench_tools.h"
#include "object_seeding.h"
#include "rclone_remote.h"
#include "cvn/s3/s3_client.h"
#include "storage/connections/object_provider.h"
#include "support/s3/s3_test_server.h"
#include "support/s3/s3rver_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

using cvn::bench::fail;
using cvn::bench::goal_at_least;
using cvn::bench::goal_at_most;
using cvn::bench::measure_ours;
using cvn::bench::run_rclone;
using cvn::bench::seconds_of;

namespace {

constexpr char BUCKET[] = "bench";
constexpr qint64 MIB = 1024 * 1024;
// Uploads at least as fast as rclone; Trash, which copies, checks and deletes
// each object, within twice rclone's move.
constexpr double UPLOAD_GOAL = 1.0;
constexpr double TRASH_GOAL = 2.0;
// Lowered so that the large file goes up in real parts of the program's size.
constexpr qint64 LOWERED_SINGLE_PUT = 256 * MIB;
// Our peak above the baseline: at most one part in memory and the client's buffers.
constexpr qint64 MEMORY_SLACK = 64 * MIB;
constexpr int SMALL_STEPS[] = {1, 10, 100};
constexpr int S3RVER_SMALL_STEPS = 2;
constexpr double FLAT_GOAL = 2.0;
constexpr qint64 SMALL_BYTES = 1024;

struct Bench {
    Bench(QString folder, cvn::bench::S3Target server)
        : work(std::move(folder))
        , target(std::move(server))
        , client(cvn::s3::S3Client::create(
              cvn::s3::S3ClientSettings::built_in_account(target.endpoint, target.key_id, target.secret)))
    {
    }

    QString work;
    cvn::bench::S3Target target;
    std::shared_ptr<cvn::s3::S3Client> client;

    cvn::ObjectProvider provider(cvn::UploadLimits limits = {}) const
    {
        cvn::ObjectClientOptions options;
        options.upload_limits = limits;
        return cvn::ObjectProvider({{"provider", "s3"},
                                    {"endpoint", QString::fromStdString(target.endpoint)},
                                    {"region", "us-east-1"},
                                    {"bucket", BUCKET},
                                    {"access_mode", "read_write"}},
                                   {{"access_key", QString::fromStdString(target.key_id)},
                                    {"secret_key", QString::fromStdString(target.secret)}},
                                   options);
    }

    QString remote(const QString& path) const { return QStringLiteral("bench:%1/%2").arg(BUCKET, path); }

    int count_under(const std::string& prefix) const
    {
        int count = 0;
        cvn::s3::ListObjectsV2Args args;
        args.bucket = BUCKET;
        args.prefix = prefix;
        client->list_objects_v2_pages(args, [&](const cvn::s3::ListObjectsV2Page& page) {
            count += int(page.objects.size());
        });
        return count;
    }

    // The uploaded object has the file's size; then it goes, to keep the disk free.
    void check_and_remove(const std::string& key, qint64 size) const
    {
        if (qint64(client->head_object({BUCKET, key}).size) != size)
            fail(QStringLiteral("%1 has the wrong size").arg(QString::fromStdString(key)));
        client->delete_object({BUCKET, key});
    }
};

void print_upload(const char* what, qint64 bytes, const cvn::bench::ToolRun& ours, double rclone)
{
    const double megabytes = double(bytes) / 1e6;
    const double peak_mib = ours.peak_kib / 1024.0;
    const qint64 memory_goal_mib = (cvn::MULTIPART_PART_SIZE + MEMORY_SLACK) / MIB;
    std::printf("%-34s %8.1f MB/s  %8.1f MB/s  %7.2f  %s\n", what, megabytes / ours.seconds, megabytes / rclone,
                rclone / ours.seconds, goal_at_least(rclone / ours.seconds, UPLOAD_GOAL).constData());
    std::printf("%-34s %+8.1f MiB peak (goal < %lld MiB: %s)\n", "", peak_mib,
                static_cast<long long>(memory_goal_mib), peak_mib < double(memory_goal_mib) ? "met" : "MISSED");
}

void large_uploads(const Bench& bench, qint64 large_bytes)
{
    const QString large = bench.work + "/large.bin";
    cvn::bench::write_random_file(large, large_bytes, 11);
    // A shortened disk shrinks the file; it must still take several parts.
    const qint64 lowered = std::min(LOWERED_SINGLE_PUT, large_bytes / 4);
    const cvn::UploadLimits in_parts{lowered, cvn::MULTIPART_PART_SIZE};

    cvn::ObjectProvider single = bench.provider();
    const auto one_put = measure_ours([&] { single.upload_file(large, QStringLiteral("up/single.bin")); });
    bench.check_and_remove("up/single.bin", large_bytes);
    cvn::ObjectProvider parted = bench.provider(in_parts);
    const auto parts = measure_ours([&] { parted.upload_file(large, QStringLiteral("up/parts.bin")); });
    bench.check_and_remove("up/parts.bin", large_bytes);
    const double rclone =
        seconds_of([&] { run_rclone(bench.target, bench.work, {"copy", large, bench.remote("rclone-up/")}); });
    bench.check_and_remove("rclone-up/large.bin", large_bytes);
    QFile::remove(large);

    const qint64 mib = large_bytes / MIB;
    print_upload(qPrintable(QStringLiteral("upload %1 MiB, one put").arg(mib)), large_bytes, one_put, rclone);
    print_upload(qPrintable(QStringLiteral("upload %1 MiB, %2 parts").arg(mib).arg(
                     (large_bytes + cvn::MULTIPART_PART_SIZE - 1) / cvn::MULTIPART_PART_SIZE)),
                 large_bytes, parts, rclone);
}

void seed_folder(const Bench& bench, const std::string& folder, int count)
{
    cvn::bench::put_objects(
        *bench.client, count,
        [&](int i) {
            return cvn::s3::PutObjectArgs{BUCKET, folder + "/object-" + std::to_string(i),
                                          std::make_shared<cvn::s3::BytesBody>(std::string(SMALL_BYTES, 'x'))};
        },
        "seeding a folder failed");
}

void trash_folder(const Bench& bench, int count)
{
    seed_folder(bench, "trash-ours", count);
    seed_folder(bench, "trash-rclone", count);
    cvn::ObjectProvider provider = bench.provider();
    // A connection's delete is its `trash`.
    const double ours = seconds_of([&] { provider.delete_item(QStringLiteral("trash-ours")); });
    const double rclone = seconds_of(
        [&] { run_rclone(bench.target, bench.work, {"move", bench.remote("trash-rclone"), bench.remote("moved")}); });
    // Each object and the entry's record.
    if (bench.count_under("trash-ours/") != 0 || bench.count_under(".wayfold-trash/") != count + 1)
        fail("the Trash does not hold the folder");
    if (bench.count_under("trash-rclone/") != 0 || bench.count_under("moved/") != count)
        fail("rclone did not move the folder");
    std::printf("%-34s %10.2f s    %10.2f s    %7.2f  %s\n",
                qPrintable(QStringLiteral("trash a folder of %1 objects").arg(count)), ours, rclone, ours / rclone,
                goal_at_most(ours / rclone, TRASH_GOAL).constData());
}

// `count` local files of SMALL_BYTES in `folder`, named by `name`.
void write_small_files(const QString& folder, int count, const std::function<QString(int)>& name)
{
    QDir().mkpath(folder);
    const QByteArray data(SMALL_BYTES, 'y');
    for (int i = 0; i < count; ++i) {
        QFile file(folder + u'/' + name(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            fail("cannot write the small files");
    }
}

// `judged`: the time per file is held to FLAT_GOAL; s3rver's is not (see the top).
void small_uploads(const Bench& bench, const QString& local, int smallest, int steps, bool judged)
{
    const auto name = [](int i) { return QStringLiteral("file-%1.bin").arg(i, 6, 10, QLatin1Char('0')); };
    write_small_files(local, smallest * SMALL_STEPS[steps - 1], name);
    cvn::ObjectProvider provider = bench.provider();
    std::vector<double> per_file;
    for (int step = 0; step < steps; ++step) {
        const int count = smallest * SMALL_STEPS[step];
        const QString folder = QStringLiteral("small-%1/").arg(count);
        const double seconds = seconds_of([&] {
            for (int i = 0; i < count; ++i)
                provider.upload_file(local + u'/' + name(i), folder + name(i));
        });
        if (bench.count_under(folder.toStdString()) != count)
            fail("a small upload is missing");
        per_file.push_back(seconds * 1e3 / count);
        std::printf("%-34s %10.2f s    %8.2f ms/file\n",
                    qPrintable(QStringLiteral("upload %1 small files, %2").arg(count).arg(
                        QString::fromStdString(bench.target.name))),
                    seconds, per_file.back());
    }
    const double growth = per_file.back() / per_file.front();
    std::printf("%-34s %34.2f  %s\n", "time per file, largest / smallest", growth,
                judged ? goal_at_most(growth, FLAT_GOAL).constData() : "(s3rver reads the whole folder per listing)");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        fail("usage: cvn_connection_write_bench <work folder> <large MiB> <trash objects> <small uploads>");
    const QString work = arguments[1];
    const qint64 large_bytes = arguments[2].toLongLong() * MIB;
    const int trash_count = arguments[3].toInt();
    const int smallest = arguments[4].toInt();
    if (!QDir().mkpath(work))
        fail("cannot create " + work);
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);

    cvn::test::S3rverProcess s3rver({BUCKET});
    const Bench bench(work, {"s3rver", s3rver.endpoint(), s3rver.key_id(), s3rver.secret()});
    std::printf("%-34s %14s %14s %8s\n", "ObjectProvider writes on s3rver", "ours", "rclone", "ratio");
    large_uploads(bench, large_bytes);
    trash_folder(bench, trash_count);
    small_uploads(bench, work + "/small", smallest, S3RVER_SMALL_STEPS, false);
    cvn::test::S3TestServer server;
    server.create_bucket(BUCKET);
    const Bench ours(work, {"our server", server.endpoint(), server.key_id(), server.secret()});
    small_uploads(ours, work + "/small", smallest, int(std::size(SMALL_STEPS)), true);
    std::printf("upload ratio: our speed over rclone's (above 1 is faster); trash ratio: our time over rclone's\n");
    std::printf("peak: our resident memory above what was resident before the upload\n");
    return 0;
}
