// A named connection's provider against rclone on s3rver: one folder of many
// objects listed, one large file downloaded; prints the ratios.
//
//   cvn_connection_bench <work folder> <objects> <large MiB>
#include "bench_tools.h"
#include "object_seeding.h"
#include "rclone_remote.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_transfers.h"
#include "storage/connections/object_provider.h"
#include "support/s3/s3rver_process.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>

using cvn::bench::fail;
using cvn::bench::goal_at_least;
using cvn::bench::run_rclone;
using cvn::bench::seconds_of;

namespace {

// Created with the server, then used by the seeding, the provider and rclone alike, so both sides
// read the same objects.
constexpr char BUCKET[] = "bench";
// At least as fast as rclone.
constexpr double RCLONE_GOAL = 1.0;

// The hash reads from the open device piece by piece, so a large download is not held in memory
// whole.
QByteArray sha256_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Writes `count` objects of one byte, many/object-0 up to many/object-(count - 1). The listing
// check in main relies on nothing else being stored under many/.
void seed_folder(const cvn::s3::S3Client& client, int count)
{
    cvn::bench::put_objects(
        client, count,
        [](int i) {
            return cvn::s3::PutObjectArgs{BUCKET, "many/object-" + std::to_string(i),
                                          std::make_shared<cvn::s3::BytesBody>("x")};
        },
        "seeding the folder failed");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own name counts as the first argument, hence 4 for three parameters.
    if (arguments.size() != 4)
        fail("usage: cvn_connection_bench <work folder> <objects> <large MiB>");
    const QString work = arguments[1];
    const int count = arguments[2].toInt();
    // Converted to 64 bits before multiplying, so 4096 MiB becomes 4294967296 bytes without
    // overflowing an int.
    const qint64 large_bytes = arguments[3].toLongLong() * 1024 * 1024;
    if (!QDir().mkpath(work))
        fail("cannot create " + work);
    // Opening for writing creates the file, or empties one left by an earlier run; the temporary
    // QFile closes it again at once.
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);
    const QString large = work + "/large.bin";
    cvn::bench::write_random_file(large, large_bytes, 7);

    // Must outlive the client and the provider, and has to exist before its endpoint and keys can
    // be copied into `target`.
    cvn::test::S3rverProcess s3rver({BUCKET});
    const cvn::bench::S3Target target{"s3rver", s3rver.endpoint(), s3rver.key_id(), s3rver.secret()};
    const auto client = cvn::s3::S3Client::create(
        cvn::s3::S3ClientSettings::built_in_account(target.endpoint, target.key_id, target.secret));
    // Both the folder and the large object are stored before any clock starts, through the plain
    // client and not the provider being measured.
    seed_folder(*client, count);
    cvn::s3::upload_file(*client, {large.toStdString(), BUCKET, "big/large.bin"});

    cvn::ObjectProvider provider({{"provider", "s3"},
                                  {"endpoint", QString::fromStdString(target.endpoint)},
                                  {"region", "us-east-1"},
                                  {"bucket", BUCKET}},
                                 {{"access_key", QString::fromStdString(target.key_id)},
                                  {"secret_key", QString::fromStdString(target.secret)}});
    qsizetype listed = 0;
    // The size is carried out of the lambda to be checked once the clock has stopped. A listing
    // that ended after S3's first page of 1000 keys would otherwise pass as a very fast one.
    const double list_ours = seconds_of([&] { listed = provider.list(QStringLiteral("many")).size(); });
    if (listed != count)
        fail(QStringLiteral("the provider listed %1 of %2 objects").arg(listed).arg(count));
    // The first "bench" is rclone's name for the remote, the second the bucket, so the folder is
    // bench:bench/many/.
    const QString remote = QStringLiteral("bench:%1/").arg(BUCKET);
    const double list_rclone = seconds_of([&] { run_rclone(target, work, {"lsf", remote + "many/"}); });

    const double download_ours =
        seconds_of([&] { provider.download_file(QStringLiteral("big/large.bin"), work + "/ours.bin"); });
    const double download_rclone =
        seconds_of([&] { run_rclone(target, work, {"copyto", remote + "big/large.bin", work + "/rclone.bin"}); });
    // Hashed only after both downloads were timed, so reading the files back costs neither side
    // anything. The two copies have separate names, so each is compared with the source.
    const QByteArray expected = sha256_of(large);
    if (sha256_of(work + "/ours.bin") != expected || sha256_of(work + "/rclone.bin") != expected)
        fail("a download differs from its source");
    provider.close();

    // Speeds use decimal megabytes while the label shows MiB: 256 MiB counts as 268.4 MB.
    const double megabytes = double(large_bytes) / 1e6;
    std::printf("%-34s %14s %14s %8s\n", "ObjectProvider on s3rver", "ours", "rclone", "ratio");
    // Both sides did the same work, so dividing rclone's time by ours gives the ratio of speeds: 3
    // s against our 2 s prints 1.50, which meets the goal of at least 1.
    std::printf("%-34s %8.0f obj/s %8.0f obj/s %7.2f  %s\n", QStringLiteral("list %1 objects").arg(count).toUtf8().constData(),
                count / list_ours, count / list_rclone, list_rclone / list_ours,
                goal_at_least(list_rclone / list_ours, RCLONE_GOAL).constData());
    std::printf("%-34s %8.1f MB/s  %8.1f MB/s  %7.2f  %s\n",
                QStringLiteral("download %1 MiB").arg(large_bytes / 1024 / 1024).toUtf8().constData(),
                megabytes / download_ours, megabytes / download_rclone, download_rclone / download_ours,
                goal_at_least(download_rclone / download_ours, RCLONE_GOAL).constData());
    std::printf("ratio: our speed over rclone's (above 1 is faster)\n");
    return 0;
}
