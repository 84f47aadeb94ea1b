// Measures the ZIP job's compress against `zip -r -q -T` (which tests its
// archive, as the job does) with plain `zip -r -q` beside it, on every
// processor and on two, and its extract against `unzip -q`, on 20,000 small
// text files and one large file of text and noise; `7z` is printed beside
// as the multi-threaded anchor when it is installed. Last, a compress of
// 2,000 of the small files in the built-in cloud (s3rver) against rclone
// and zip.
//
//   bench_zip <empty work folder> <small files> <large MiB>
#include "bench_tools.h"
#include "cloud_compress.h"
#include "storage/zip/zip_tools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using cvn::bench::Comparison;
using cvn::bench::compare;
using cvn::bench::report;
using cvn::bench::run_tool;

namespace {

constexpr double COMPRESS_GOAL = 0.5;
constexpr double TWO_CORE_GOAL = 1.0;
constexpr double EXTRACT_GOAL = 1.0;
// Our archive may be up to 2% larger than zip's: 101 MB against 100 MB is 1.010 and passes.
constexpr double SIZE_GOAL = 1.02;
constexpr int FILES_PER_FOLDER = 200;
constexpr qint64 SMALL_FILE_BYTES = 4800;
constexpr qint64 BLOCK = qint64(1) << 20;
constexpr int CLOUD_OBJECTS = 2000;

QByteArray text_block(QRandomGenerator& generator, qint64 bytes)
{
    static const QList<QByteArray> words{"archive", "folder", "member", "the", "of", "cloud", "bucket", "pane",
                                         "transfer", "window", "and", "a", "local", "deflate", "name", "time"};
    QByteArray text;
    // The last word may overshoot the size by up to 8 bytes (an 8-letter word and its separator,
    // begun one byte short), so the spare 16 avoid a reallocation before the cut.
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text += words[int(generator.bounded(qsizetype(words.size())))];
        text += generator.bounded(12) == 0 ? '\n' : ' ';
    }
    text.truncate(bytes);
    return text;
}

void write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        cvn::bench::fail(QStringLiteral("cannot write %1").arg(path));
}

void generate(const QString& data, int small_files, int large_mib)
{
    // One seeded generator feeds all the files in turn, so the same arguments give the same data,
    // while another number of small files changes the large one too.
    QRandomGenerator generator(38);
    for (int index = 0; index < small_files; ++index) {
        const QString folder
            = QStringLiteral("%1/small/d%2").arg(data).arg(index / FILES_PER_FOLDER, 3, 10, QChar('0'));
        // The first file of each group makes the folder: files 0 to 199 go to d000, and file 200
        // opens d001.
        if (index % FILES_PER_FOLDER == 0)
            QDir().mkpath(folder);
        write_file(QStringLiteral("%1/f%2.txt").arg(folder).arg(index), text_block(generator, SMALL_FILE_BYTES));
    }
    // Text and noise in turn, as a mixed file compresses.
    QFile large(data + QStringLiteral("/large.bin"));
    if (!large.open(QIODevice::WriteOnly))
        cvn::bench::fail(QStringLiteral("cannot write %1").arg(large.fileName()));
    QByteArray noise(BLOCK, Qt::Uninitialized);
    for (int block = 0; block < large_mib; ++block) {
        // Even blocks are text and odd ones noise, so 5 MiB holds three blocks of text and two of
        // noise.
        if (block % 2 == 0) {
            large.write(text_block(generator, BLOCK));
        } else {
            // fillRange counts 32-bit values, not bytes: a block of 1,048,576 bytes takes 262,144
            // of them.
            generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            large.write(noise);
        }
    }
}

// Runs one job to its end and fails the bench with the job's own message. Also handed to the cloud
// bench as its way of running jobs.
void run_job(cvn::ZipJob job)
{
    cvn::ZipWorker worker(std::move(job));
    QString failure;
    // Direct, because this thread sits in wait() and would not process a queued call before
    // failure is read.
    QObject::connect(
        &worker, &cvn::ZipWorker::ended, &worker,
        [&](const cvn::JobEnd& end) {
            if (!end.succeeded())
                failure = end.message();
        },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    if (!failure.isEmpty())
        cvn::bench::fail(failure);
}

// The path to pack or unpack is given relative to work, the root of the job. The destination is
// absolute for a compress and relative for an extract.
cvn::ZipJob local_job(const QString& work, const QString& operation, const QString& path, const QString& destination)
{
    cvn::ZipJob job;
    job.operation = operation;
    job.provider_type = QStringLiteral("local");
    job.local_root = work;
    job.paths = QStringList{path};
    job.destination = destination;
    return job;
}

// A missing path is no error, so the first run of each command can call this too.
void remove_path(const QString& path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// The job's threads follow the process's processors; zip is started under taskset.
void use_processors(const cpu_set_t& set)
{
    // 0 means the calling thread, and threads it starts later inherit the set, so this must run
    // before the job's worker starts.
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        cvn::bench::fail(QStringLiteral("sched_setaffinity failed"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_zip <empty work folder> <small files> <large MiB>\n");
        return 2;
    }
    // Made absolute before the chdir below, after which a relative path would point elsewhere.
    const QString work = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int small_files = std::atoi(argv[2]);
    const int large_mib = std::atoi(argv[3]);
    ::setenv("LC_ALL", "C", 1);
    // Staging on the work folder's file system, as the private temporary folder is beside the user's files.
    ::setenv("XDG_CACHE_HOME", QFile::encodeName(work + QStringLiteral("/cache")).constData(), 1);
    // The commands name data and their archives relative to the current folder, which they inherit
    // from this process.
    if (::chdir(QFile::encodeName(work).constData()) != 0)
        cvn::bench::fail(QStringLiteral("chdir failed"));

    std::printf("Generating %d small text files and a %d MiB mixed file in %s ...\n", small_files, large_mib,
                qPrintable(work));
    // Buffered output could otherwise stay hidden until the long generation is over.
    std::fflush(stdout);
    generate(work + QStringLiteral("/data"), small_files, large_mib);

    const QByteArray ours = "ours.zip";
    const auto compress_ours = [&] {
        remove_path(work + "/" + ours);
        run_job(local_job(work, QStringLiteral("compress"), QStringLiteral("data"), work + "/" + ours));
    };
    const auto zip_tested = [&] {
        // zip updates an archive that exists instead of starting anew, so the old one must go
        // before each run.
        remove_path(work + "/theirs.zip");
        run_tool({"zip", "-r", "-q", "-T", "theirs.zip", "data"});
    };
    const auto zip_plain = [&] {
        remove_path(work + "/plain.zip");
        run_tool({"zip", "-r", "-q", "plain.zip", "data"});
    };
    // Keeps the processors this process started with, to be restored after the run on two.
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    std::printf("On %d processors:\n", CPU_COUNT(&all));
    // One round each after the warm-up, so the median is that single time.
    report("compress", "ZIP job", "zip -r -q -T", compare(1, compress_ours, zip_tested), COMPRESS_GOAL);
    report("compress", "ZIP job", "zip -r -q", compare(1, compress_ours, zip_plain), COMPRESS_GOAL);

    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    use_processors(two);
    std::printf("On two processors (taskset -c 0,1):\n");
    report("compress", "ZIP job", "zip -r -q -T", compare(1, compress_ours, [&] {
               remove_path(work + "/theirs.zip");
               run_tool({"taskset", "-c", "0,1", "zip", "-r", "-q", "-T", "theirs.zip", "data"});
           }),
           TWO_CORE_GOAL);
    // The extracts and the 7z anchor below are meant to use all processors again.
    use_processors(all);

    // Both sides unpack the same theirs.zip, left by the last zip -T run above, so the compress
    // runs must come first.
    const auto extract_ours = [&] {
        remove_path(work + "/out-ours");
        run_job(local_job(work, QStringLiteral("extract"), QStringLiteral("theirs.zip"), QStringLiteral("out-ours")));
    };
    const auto unzip = [&] {
        remove_path(work + "/out-unzip");
        run_tool({"unzip", "-q", "theirs.zip", "-d", "out-unzip"});
    };
    report("extract", "ZIP job", "unzip -q", compare(1, extract_ours, unzip), EXTRACT_GOAL);

    // Compares with plain.zip, so it relies on the earlier runs having left both archives in
    // place.
    const double size_ratio
        = double(QFileInfo(work + "/" + ours).size()) / double(QFileInfo(work + "/plain.zip").size());
    std::printf("%-28s %-24s %10lld B   %-14s %10lld B   ratio %.3f  %s\n", "archive size", "ZIP job",
                QFileInfo(work + "/" + ours).size(), "zip -r -q", QFileInfo(work + "/plain.zip").size(), size_ratio,
                cvn::bench::goal_at_most(size_ratio, SIZE_GOAL).constData());

    if (!QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) {
        // Timed once, without warm-up or goal. The extract after it reads seven.zip, so the order
        // matters.
        const double seven_in = cvn::bench::seconds_of([&] {
            remove_path(work + "/seven.zip");
            run_tool({"7z", "a", "-tzip", "-mmt=on", "seven.zip", "data"});
        });
        const double seven_out = cvn::bench::seconds_of([&] {
            remove_path(work + "/out-seven");
            // 7z takes the output folder joined to -o, without a space.
            run_tool({"7z", "x", "-oout-seven", "seven.zip"});
        });
        std::printf("anchor: 7z a -tzip -mmt=on %.3f s, 7z x %.3f s\n", seven_in, seven_out);
    } else {
        std::printf("anchor: 7z is not installed (p7zip-full)\n");
    }

    // Opening for writing leaves an empty file, closed as soon as the temporary goes.
    QFile(work + QStringLiteral("/rclone.conf")).open(QIODevice::WriteOnly);
    cvn::bench::report_cloud_compress(work, work + QStringLiteral("/data/small"), CLOUD_OBJECTS, run_job);
    return 0;
}
