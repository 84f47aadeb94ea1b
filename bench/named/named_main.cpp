// A named connection's transfers through the engine (`transfer`) against
// rclone copy on s3rver, in one run: one large file up to the connection
// (directly) and back to the local disk (through a staging folder), then a
// folder of many small files both ways.
//
//   cvn_named_bench <work folder> <large MiB> <small files> <small KiB>
#include "bench_tools.h"
#include "rclone_remote.h"
#include "cvn/location_ids.h"
#include "storage/connections/object_provider.h"
#include "storage/local/local_provider.h"
#include "storage/provider_factory.h"
#include "support/fakes/scripted_progress.h"
#include "support/s3/s3rver_process.h"
#include "transfers/named_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

using cvn::bench::fail;
using cvn::bench::goal_at_least;
using cvn::bench::goal_at_most;
using cvn::bench::run_rclone;
using cvn::bench::seconds_of;

namespace {

constexpr char BUCKET[] = "bench";
// Sizes on the command line are binary units, while the printed rates are decimal megabytes per
// second.
constexpr qint64 MIB = 1024 * 1024;
// rclone's throughput or better for the large file; within 1.5 times its time for the small ones.
constexpr double LARGE_GOAL = 1.0;
constexpr double SMALL_GOAL = 1.5;

// Holds both ends of the transfers and the factory that opens them. The factory's callback
// captures `this`, so a Bench must stay where it was built: a copy's factory would still read the
// target of the original.
struct Bench {
    QString work;
    cvn::bench::S3Target target;
    cvn::Location local;
    cvn::Location named;
    cvn::ProviderFactory providers;

    // `work` is declared before `local`, so it is already filled when `local` takes it as its
    // root. The callback reads `target` only when a provider is asked for.
    Bench(QString folder, cvn::bench::S3Target server)
        : work(std::move(folder))
        , target(std::move(server))
        , local(QStringLiteral("manual:bench"), QStringLiteral("Bench"), QStringLiteral("local"), work)
        , named(cvn::connection_location_id(QStringLiteral("bench")), QStringLiteral("Bench"), QStringLiteral("cloud"),
                QStringLiteral("bench"))
        , providers({}, nullptr, [this](const cvn::Location& location) -> std::unique_ptr<cvn::StorageProvider> {
            // Local locations open at their own root; any other location gets the one s3rver
            // connection, whatever its id.
            if (location.is_local())
                return std::make_unique<cvn::LocalProvider>(location.root());
            // Built in code: s3rver answers plain HTTP, which a saved connection refuses.
            return std::make_unique<cvn::ObjectProvider>(
                cvn::ConnectionFields{{"provider", "s3"},
                                      {"endpoint", QString::fromStdString(target.endpoint)},
                                      {"region", "us-east-1"},
                                      {"bucket", BUCKET},
                                      {"access_mode", "read_write"}},
                cvn::ConnectionSecrets{{"access_key", QString::fromStdString(target.key_id)},
                                       {"secret_key", QString::fromStdString(target.secret)}});
        })
    {
    }

    // The engine's run of one item, failing the bench on any failure.
    void transfer(const cvn::FolderSnapshot& source, const cvn::FolderSnapshot& target, const QString& name,
                  bool is_dir) const
    {
        // Here `target` is the destination snapshot and hides the member of the same name. Each
        // snapshot pairs a location with a folder in it, and `name` is the entry to copy from the
        // one into the other.
        cvn::TransferItem item;
        item.name = name;
        item.is_dir = is_dir;
        cvn::NamedTransferOptions options;
        // The bench times the bytes; the headroom test is the tests' (unknown passes).
        options.free_space = [](const QString&) { return qint64(-1); };
        cvn::test::ScriptedProgress progress;
        try {
            cvn::transfer(providers, source, target, {item}, cvn::TransferOperation::copy, progress, options);
        } catch (const std::exception& error) {
            // A failed transfer must end the bench, as its time would otherwise be reported like a
            // complete one.
            fail(QStringLiteral("the transfer failed: %1").arg(QString::fromUtf8(error.what())));
        }
    }

    // In rclone's notation the part before the colon is the remote's name and the next is the
    // bucket: "theirs/" becomes "bench:bench/theirs/".
    QString remote(const QString& path) const { return QStringLiteral("bench:%1/%2").arg(BUCKET, path); }
};

// Walks subfolders too, but skips hidden files. A missing folder gives 0, so a download that wrote
// nothing fails the size check of the caller.
qint64 bytes_below(const QString& folder)
{
    qint64 total = 0;
    QDirIterator walk(folder, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        total += QFileInfo(walk.next()).size();
    return total;
}

// Both sides move the same bytes, so rclone's time over ours is also the ratio of the speeds. For
// 100 MB in 2 s against 3 s it prints 50.0 and 33.3 MB/s and a ratio of 1.50.
void print_large(const char* what, qint64 bytes, double ours, double rclone)
{
    const double megabytes = double(bytes) / 1e6;
    std::printf("%-36s %8.1f MB/s  %8.1f MB/s  %7.2f  %s\n", what, megabytes / ours, megabytes / rclone,
                rclone / ours, goal_at_least(rclone / ours, LARGE_GOAL).constData());
}

// The ratio is turned round from print_large, so here smaller is better: 3 s against rclone's 2 s
// gives 1.50, just at the limit.
void print_small(const char* what, double ours, double rclone)
{
    std::printf("%-36s %10.2f s    %10.2f s    %7.2f  %s\n", what, ours, rclone, ours / rclone,
                goal_at_most(ours / rclone, SMALL_GOAL).constData());
}

// The uploads must come first: each side later downloads what it uploaded itself, from "ours" or
// "theirs". Each step is timed once.
void large_file(const Bench& bench, qint64 bytes)
{
    QDir(bench.work).mkpath("up");
    cvn::bench::write_random_file(bench.work + "/up/large.bin", bytes, 17);
    const double up = seconds_of([&] { bench.transfer({bench.local, "up"}, {bench.named, "ours"}, "large.bin", false); });
    const double rclone_up = seconds_of(
        [&] { run_rclone(bench.target, bench.work, {"copy", bench.work + "/up/large.bin", bench.remote("theirs/")}); });
    const double down =
        seconds_of([&] { bench.transfer({bench.named, "ours"}, {bench.local, "down-ours"}, "large.bin", false); });
    // rclone copies a single file into the destination folder under its own name, which is where
    // the check below looks for it.
    const double rclone_down = seconds_of([&] {
        run_rclone(bench.target, bench.work, {"copy", bench.remote("theirs/large.bin"), bench.work + "/down-theirs"});
    });
    // QFileInfo reports size 0 for a missing file, so this also catches a download that never
    // arrived. Only sizes are compared, not contents.
    if (QFileInfo(bench.work + "/down-ours/large.bin").size() != bytes
        || QFileInfo(bench.work + "/down-theirs/large.bin").size() != bytes)
        fail("a large download is not whole");
    const QString mib = QString::number(bytes / MIB);
    print_large(qPrintable("up " + mib + " MiB (direct)"), bytes, up, rclone_up);
    print_large(qPrintable("back " + mib + " MiB (staged)"), bytes, down, rclone_down);
    // Frees the local disk before the small files are made; the uploaded objects stay in the
    // bucket.
    for (const char* folder : {"up", "down-ours", "down-theirs"})
        QDir(bench.work + '/' + folder).removeRecursively();
}

void small_files(const Bench& bench, int count, qint64 size)
{
    // The engine is given "files" as a folder item inside "small", so the folder itself is part of
    // the copy.
    const QString source = bench.work + "/small/files";
    QDir().mkpath(source);
    // One buffer serves every file. Its length is cast to int, so a file size has to stay below 2
    // GiB.
    const QByteArray data(int(size), 's');
    for (int i = 0; i < count; ++i) {
        // Numbers are padded to five digits, as in file-00042.bin; larger ones simply get longer
        // and stay distinct.
        QFile file(source + QStringLiteral("/file-%1.bin").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            fail("cannot write the small files");
    }
    const double up = seconds_of([&] { bench.transfer({bench.local, "small"}, {bench.named, "ours"}, "files", true); });
    // rclone copies what is in a folder, not the folder itself, so the destination names "files"
    // to end up with the same layout as the engine's copy.
    const double rclone_up =
        seconds_of([&] { run_rclone(bench.target, bench.work, {"copy", source, bench.remote("theirs/files")}); });
    const double down =
        seconds_of([&] { bench.transfer({bench.named, "ours"}, {bench.local, "small-ours"}, "files", true); });
    const double rclone_down = seconds_of([&] {
        run_rclone(bench.target, bench.work, {"copy", bench.remote("theirs/files"), bench.work + "/small-theirs/files"});
    });
    // size is 64-bit, so the product is too. 1,000 files of 16 KiB must add up to 16,384,000 bytes
    // on each side.
    if (bytes_below(bench.work + "/small-ours") != count * size || bytes_below(bench.work + "/small-theirs") != count * size)
        fail("a small download is not whole");
    const QString what = QString::number(count) + " files of " + QString::number(size / 1024) + " KiB";
    print_small(qPrintable("up " + what + " (direct)"), up, rclone_up);
    print_small(qPrintable("back " + what + " (staged)"), down, rclone_down);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own name counts as the first of the five.
    if (arguments.size() != 5)
        fail("usage: cvn_named_bench <work folder> <large MiB> <small files> <small KiB>");
    // Made absolute because it becomes the root of the local location and the start of the paths
    // handed to rclone.
    const QString work = QDir(arguments[1]).absolutePath();
    if (!QDir().mkpath(work))
        fail("cannot create " + work);
    // Opening for writing creates the file or empties one left by an earlier run; the temporary
    // closes it at once.
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);

    // Declared before the bench so that the server is still running for every transfer and is
    // destroyed after it.
    cvn::test::S3rverProcess s3rver({BUCKET});
    const Bench bench(work, {"s3rver", s3rver.endpoint(), s3rver.key_id(), s3rver.secret()});
    std::printf("%-36s %14s %14s %8s\n", "named transfers on s3rver", "ours", "rclone copy", "ratio");
    large_file(bench, arguments[2].toLongLong() * MIB);
    small_files(bench, arguments[3].toInt(), arguments[4].toLongLong() * 1024);
    std::printf("large: rclone's time over ours (1 or more: as fast or faster); small: our time over rclone's\n");
    return 0;
}
