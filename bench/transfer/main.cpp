// The transfer engine against the standard tools on the same generated data,
// side by side in one run: local copies of one large file and of a tree of
// small files against `cp -r`, then uploads and downloads of the same data to
// the built-in cloud on s3rver against `rclone copy` on that same server.
//
//   cvn_transfer_bench <work folder> <large MiB> <small files> <rounds> [local|cloud]
// The optional last argument runs only that half, for quicker turns.
#include "bench_tools.h"
#include "cvn/cloud/account_settings.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "support/fixtures/transfer_fixture.h"
#include "support/s3/s3rver_process.h"
#include "transfers/transfer_worker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

using cvn::TransferItem;
using cvn::test::TransferSide;
using cvn::TransferWorker;
using cvn::test::transfer_item;

using cvn::bench::fail;
using cvn::bench::median;
using cvn::bench::seconds_of;
using cvn::bench::write_random_file;

namespace {

constexpr char BUCKET[] = "bench";
constexpr int TREE_FOLDERS = 20;
// Small files are 1 to 8 KiB, 4.5 KiB on average.
constexpr int SMALL_MIN_BYTES = 1024;
constexpr int SMALL_MAX_BYTES = 8192;
constexpr double LOCAL_GOAL = 1.0;   // at most cp's time
constexpr double CLOUD_GOAL = 1.2;   // this many times rclone's throughput
constexpr qint64 MiB = 1024 * 1024;

// TREE_FOLDERS folders sharing `count` files.
qint64 write_tree(const QString& root, int count)
{
    qint64 total = 0;
    // A fixed seed gives the same sizes in every run, so results for the same count can be set
    // beside each other.
    QRandomGenerator sizes(7);
    for (int i = 0; i < count; ++i) {
        // Files go round the folders in turn: file 23 lands in folder-03, as 23 % 20 = 3.
        const QString folder = root + QStringLiteral("/folder-%1").arg(i % TREE_FOLDERS, 2, 10, QLatin1Char('0'));
        // The first TREE_FOLDERS files visit each folder once, so a folder is made just before its
        // first file. A count of 5 makes only five folders.
        if (i < TREE_FOLDERS && !QDir().mkpath(folder))
            fail("cannot create " + folder);
        // The upper bound of bounded() is exclusive, so the + 1 lets a file reach SMALL_MAX_BYTES.
        const qint64 size = sizes.bounded(SMALL_MIN_BYTES, SMALL_MAX_BYTES + 1);
        write_random_file(folder + QStringLiteral("/file-%1.dat").arg(i, 5, 10, QLatin1Char('0')), size, quint32(i));
        total += size;
    }
    // The sum of the sizes becomes the megabytes that measure_cloud divides by its times for the
    // small files.
    return total;
}

// Content and relative names of every file below `root`, for checking copies.
QByteArray digest_of_tree(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    // Names are taken relative to the root, so a copy in another place can give the same digest as
    // its source.
    while (it.hasNext())
        files.push_back(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, and the hash depends on order, so without sorting two equal
    // trees could differ.
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : files) {
        QFile file(root + '/' + name);
        if (!file.open(QIODevice::ReadOnly))
            fail("cannot read " + file.fileName());
        // Hashing the name with the content makes a moved or renamed file change the digest. Empty
        // folders leave no trace in it, as only files are listed.
        hash.addData(name.toUtf8());
        hash.addData(&file);
    }
    return hash.result();
}

// A folder that is not there counts as removed, so the first round and a fresh work folder need no
// special case.
void remove_folder(const QString& path)
{
    if (QFileInfo::exists(path) && !QDir(path).removeRecursively())
        fail("cannot remove " + path);
}

void run_tool(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Waits without a time limit, since a transfer may take long. A program that did not start,
    // crashed or returned a nonzero status ends the bench with its error output, which is why only
    // standard output is discarded.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(program + ' ' + arguments.join(' ') + " failed: " + QString::fromUtf8(process.readAllStandardError()));
}

// rclone on the same s3rver and account, with its default parallelism of
// four transfers (the engine moves four files at a time too).
QProcessEnvironment rclone_environment(const cvn::test::S3rverProcess& s3rver, const QString& work)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings from the caller's shell could change the account, the tuning or the route to the
    // server, so they are dropped before ours go in. keys() returns a list of its own, which makes
    // removing inside the loop possible.
    for (const QString& name : environment.keys()) {
        if (name.startsWith("AWS_") || name.startsWith("RCLONE_") || name.endsWith("_proxy", Qt::CaseInsensitive))
            environment.remove(name);
    }
    environment.insert("RCLONE_CONFIG", work + "/rclone.conf");
    // rclone reads RCLONE_CONFIG_<remote>_<option> as the settings of a remote, so these lines
    // define "bench:" without a config file entry.
    environment.insert("RCLONE_CONFIG_BENCH_TYPE", "s3");
    environment.insert("RCLONE_CONFIG_BENCH_PROVIDER", "Other");
    environment.insert("RCLONE_CONFIG_BENCH_ENV_AUTH", "false");
    environment.insert("RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", QString::fromStdString(s3rver.key_id()));
    environment.insert("RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", QString::fromStdString(s3rver.secret()));
    environment.insert("RCLONE_CONFIG_BENCH_ENDPOINT", QString::fromStdString(s3rver.endpoint()));
    environment.insert("RCLONE_CONFIG_BENCH_REGION", "us-east-1");
    // Puts the bucket in the path of the URL instead of the host name, so no name such as
    // bench.<host> has to resolve.
    environment.insert("RCLONE_CONFIG_BENCH_FORCE_PATH_STYLE", "true");
    return environment;
}

// Runs one transfer to its end on the worker and returns only when it succeeded. The account
// matters to the cloud side; local runs leave it at its default.
void run_engine(TransferSide from, TransferSide to, const TransferItem& what, const QString& source,
                const QString& target, const cvn::cloud::AccountSettings& account = {})
{
    TransferWorker worker(cvn::test::side_provider(from, account), cvn::test::side_provider(to, account), {what},
                          source, target);
    // Starts as a failure, so a worker that finishes without reporting an end is not taken for a
    // success.
    bool ok = false;
    QString message;
    // The connection must be direct: this thread blocks in wait() and turns no event loop, so a
    // queued call would not arrive before ok is read.
    QObject::connect(
        &worker, &TransferWorker::ended, &worker,
        [&](const cvn::JobEnd& end) {
            ok = end.succeeded();
            message = end.message();
        },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    if (!ok)
        fail("the engine failed: " + message);
}

// One line of the result table. The defaults describe a local row; cloud rows set the unit to MB/s
// and turn the comparison round, as more throughput is better.
struct Row {
    QString what;
    double ours = 0;  // seconds (local) or throughput (cloud)
    double theirs = 0;
    const char* unit = "s";
    bool lower_is_better = true;
};

// Rounds that alternate the two, each from a clean target and with nothing
// left to write back, so neither pays for the other's dirty pages. Ours runs
// last, so its copy is there to be checked.
Row compare_local(const QString& what, int rounds, const QString& clean, const std::function<void()>& ours,
                  const std::function<void()>& theirs)
{
    std::vector<double> our_times;
    std::vector<double> their_times;
    for (int round = 0; round < rounds; ++round) {
        remove_folder(clean);
        ::sync();
        their_times.push_back(seconds_of(theirs));
        remove_folder(clean);
        ::sync();
        our_times.push_back(seconds_of(ours));
    }
    // Leaves unit and lower_is_better at their defaults, so the medians are read as seconds.
    return {what, median(our_times), median(their_times)};
}

std::vector<Row> measure_local(const QString& work, int rounds)
{
    const QString source = work + "/source";
    const QString out = work + "/local-out";
    std::vector<Row> rows;
    // Each round starts without the out folder, so cp's side makes its target folder within the
    // timed work, while the engine is handed a target that does not exist yet.
    rows.push_back(compare_local("one large file", rounds, out,
                                 [&] { run_engine(TransferSide::local, TransferSide::local, transfer_item("large.bin", false), source, out + "/ours"); },
                                 [&] {
                                     QDir().mkpath(out + "/cp");
                                     run_tool("cp", {"-r", source + "/large.bin", out + "/cp/"});
                                 }));
    // Has to come before the next comparison, whose first round removes the out folder. The large
    // file is checked by size alone, the tree below by names and content.
    if (QFileInfo(out + "/ours/large.bin").size() != QFileInfo(source + "/large.bin").size())
        fail("the large local copy is incomplete");
    rows.push_back(compare_local("small files", rounds, out,
                                 [&] { run_engine(TransferSide::local, TransferSide::local, transfer_item("tree", true), source, out + "/ours"); },
                                 [&] {
                                     QDir().mkpath(out + "/cp");
                                     run_tool("cp", {"-r", source + "/tree", out + "/cp/"});
                                 }));
    if (digest_of_tree(out + "/ours/tree") != digest_of_tree(source + "/tree"))
        fail("the local tree copy differs from its source");
    remove_folder(out);
    return rows;
}

std::vector<Row> measure_cloud(const QString& work, qint64 large_bytes, qint64 tree_bytes, int rounds)
{
    cvn::test::S3rverProcess s3rver({BUCKET});
    cvn::cloud::AccountSettings account;
    account.endpoint = QString::fromStdString(s3rver.endpoint());
    account.key_id = QString::fromStdString(s3rver.key_id());
    account.app_key = QString::fromStdString(s3rver.secret());
    const QProcessEnvironment rclone = rclone_environment(s3rver, work);
    // Opening for writing creates the file empty, or empties an old one, and the temporary closes
    // it at once. It is the path that RCLONE_CONFIG names.
    QFile(work + "/rclone.conf").open(QIODevice::WriteOnly);
    const QString source = work + "/source";
    const QString out = work + "/cloud-out";
    // Gives "bench:bench/": the first is the rclone remote, the second the bucket.
    const QString remote = QStringLiteral("bench:%1/").arg(BUCKET);
    // Megabytes here are 10^6 bytes, not MiB: 64 MiB is 67,108,864 bytes, or 67.1 MB, and a median
    // of 0.5 s then shows as 134.2 MB/s.
    const double large_mb = double(large_bytes) / 1e6;
    const double tree_mb = double(tree_bytes) / 1e6;
    std::vector<Row> rows;
    // Downloads alternate for `rounds` rounds, each into an empty folder;
    // an upload runs once, as its second round would find its objects there.
    const auto row = [&](const QString& what, double megabytes, const std::function<void()>& ours,
                         const std::function<void()>& theirs, int rounds) {
        std::vector<double> our_seconds;
        std::vector<double> their_seconds;
        for (int round = 0; round < rounds; ++round) {
            // The first round relies on the caller having left no out folder. Clearing at the
            // start of a round, not at its end, keeps the last downloads for the checks below.
            if (round > 0)
                remove_folder(out);
            ::sync();
            their_seconds.push_back(seconds_of(theirs));
            ::sync();
            our_seconds.push_back(seconds_of(ours));
        }
        // The median is taken over the seconds and then turned into throughput, so both sides
        // divide the same number of megabytes.
        rows.push_back({what, megabytes / median(our_seconds), megabytes / median(their_seconds), "MB/s", false});
    };

    // The two sides upload under prefixes of their own, ours and rclone, so neither finds the
    // other's objects. Each download below reads what its own side uploaded, so the uploads must
    // run first.
    row("upload large", large_mb,
        [&] { run_engine(TransferSide::local, TransferSide::cloud, transfer_item("large.bin", false), source, QString(BUCKET) + "/ours", account); },
        [&] { run_tool("rclone", {"copy", source + "/large.bin", remote + "rclone"}, rclone); }, 1);
    row("download large", large_mb,
        [&] { run_engine(TransferSide::cloud, TransferSide::local, transfer_item("large.bin", false), QString(BUCKET) + "/ours", out + "/ours", account); },
        [&] { run_tool("rclone", {"copy", remote + "rclone/large.bin", out + "/rclone"}, rclone); }, rounds);
    // Both copies of the last round are still there, as each side writes to its own subfolder of
    // out.
    for (const QString& copy : {out + "/ours/large.bin", out + "/rclone/large.bin"}) {
        if (QFileInfo(copy).size() != large_bytes)
            fail("the large download is incomplete: " + copy);
    }
    // The small download needs an empty folder too, and its first round does not clear one.
    remove_folder(out);
    row("upload small", tree_mb,
        [&] { run_engine(TransferSide::local, TransferSide::cloud, transfer_item("tree", true), source, QString(BUCKET) + "/ours", account); },
        [&] { run_tool("rclone", {"copy", source + "/tree", remote + "rclone/tree"}, rclone); }, 1);
    row("download small", tree_mb,
        [&] { run_engine(TransferSide::cloud, TransferSide::local, transfer_item("tree", true), QString(BUCKET) + "/ours", out + "/ours", account); },
        [&] { run_tool("rclone", {"copy", remote + "rclone/tree", out + "/rclone/tree"}, rclone); }, rounds);
    // The source is hashed once and serves as the measure for both downloads.
    const QByteArray expected = digest_of_tree(source + "/tree");
    if (digest_of_tree(out + "/ours/tree") != expected || digest_of_tree(out + "/rclone/tree") != expected)
        fail("a tree download differs from its source");
    remove_folder(out);
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own name counts as an argument, so four values make 5 and the optional half
    // makes 6.
    if (arguments.size() != 5 && arguments.size() != 6)
        fail("usage: cvn_transfer_bench <work folder> <large MiB> <small files> <rounds> [local|cloud]");
    const QString half = arguments.size() == 6 ? arguments[5] : QString();
    if (!half.isEmpty() && half != QLatin1String("local") && half != QLatin1String("cloud"))
        fail("the last argument names a half: local or cloud");
    const QString work = arguments[1];
    // Text that is not a number converts to 0, here and for the file count; only the rounds are
    // raised to at least 1.
    const qint64 large_bytes = arguments[2].toLongLong() * MiB;
    const int small_count = arguments[3].toInt();
    const int rounds = std::max(1, arguments[4].toInt());
    // Also creates the source folder above it, which large.bin needs, so this comes before both
    // writes.
    if (!QDir().mkpath(work + "/source/tree"))
        fail("cannot create " + work);
    write_random_file(work + "/source/large.bin", large_bytes, 1);
    const qint64 tree_bytes = write_tree(work + "/source/tree", small_count);

    std::vector<Row> rows;
    // Each half is skipped only when the other one was named, so with no last argument both run.
    if (half != QLatin1String("cloud"))
        rows = measure_local(work, rounds);
    if (half != QLatin1String("local")) {
        const std::vector<Row> cloud = measure_cloud(work, large_bytes, tree_bytes, rounds);
        rows.insert(rows.end(), cloud.begin(), cloud.end());
    }

    std::printf("%-16s %12s %14s %8s %8s\n", "row", "ours", "cp / rclone", "ratio", "goal");
    for (const Row& row : rows) {
        // Ours over theirs in both kinds of row, but read in opposite ways: 1.8 s against 2.0 s is
        // 0.90 and meets the goal of 1.0, while 120 MB/s against 105 MB/s is 1.14 and misses 1.2.
        const double ratio = row.ours / row.theirs;
        const bool met = row.lower_is_better ? ratio <= LOCAL_GOAL : ratio >= CLOUD_GOAL;
        std::printf("%-16s %7.2f %-4s %9.2f %-4s %8.2f %5s%.1f %s\n", qPrintable(row.what), row.ours, row.unit,
                    row.theirs, row.unit, ratio, row.lower_is_better ? "<=" : ">=",
                    row.lower_is_better ? LOCAL_GOAL : CLOUD_GOAL, met ? "met" : "missed");
    }
    std::printf("local rows: seconds, median of %d rounds, ratio = ours / cp -r (lower is faster)\n", rounds);
    std::printf("cloud rows: MB/s on s3rver, downloads the median of %d rounds, ratio = ours / rclone copy (higher "
                "is faster)\n",
                rounds);
    // A missed goal shows in the table only; the status is 0 whenever the measurements ran to
    // their end.
    return 0;
}
