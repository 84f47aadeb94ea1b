/*
 * Times one ZIP job that compresses a cloud folder in place against copying that folder down,
 * zipping it and copying the archive up, both against a local S3 server object that lives as long
 * as the call. The sample files are first copied under the work folder and uploaded from there, so
 * both ways read the same objects. The two archives get different names in the bucket, and the
 * local copies are removed at the end.
 */
#include "cloud_compress.h"

#include "bench_tools.h"
#include "rclone_remote.h"
#include "support/s3/s3rver_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace cvn::bench {
namespace {

constexpr char BUCKET[] = "bench";

// The first `objects` files below `source`, copied into `folder` with their
// relative paths; how many there were.
int copy_files(const QString& source, const QString& folder, int objects)
{
    QStringList files;
    QDirIterator walk(source, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << walk.next();
    // The directory walk promises no order, so the sort makes the cut below pick the same files on
    // each run over an unchanged source.
    files.sort();
    // With 10 files and `objects` at 50, mid() gives all 10, so the returned count can be lower
    // than asked.
    files = files.mid(0, objects);
    for (const QString& file : files) {
        const QString copy = folder + u'/' + QDir(source).relativeFilePath(file);
        // QFile::copy neither creates folders nor overwrites: the parent must exist first, and a
        // copy left by an earlier run ends in fail().
        QDir().mkpath(QFileInfo(copy).path());
        if (!QFile::copy(file, copy))
            fail(QStringLiteral("cannot copy %1").arg(file));
    }
    return int(files.size());
}

}  // namespace

void report_cloud_compress(const QString& work, const QString& source, int objects,
                           const std::function<void(ZipJob)>& run_job)
{
    test::S3rverProcess s3rver({BUCKET});
    const S3Target target{"s3rver", s3rver.endpoint(), s3rver.key_id(), s3rver.secret()};
    const QString remote = QStringLiteral("bench:%1/").arg(QLatin1String(BUCKET));
    const int count = copy_files(source, work + QStringLiteral("/cloud-source/docs"), objects);
    run_rclone(target, work, {"copy", work + "/cloud-source/docs", remote + "docs"});

    ZipJob job;
    job.operation = QStringLiteral("compress");
    job.provider_type = QStringLiteral("cloud");
    job.account = {QString::fromStdString(target.endpoint), QString::fromStdString(target.key_id),
                   QString::fromStdString(target.secret)};
    job.paths = QStringList{QStringLiteral("%1/docs").arg(QLatin1String(BUCKET))};
    job.destination = QStringLiteral("%1/ours.zip").arg(QLatin1String(BUCKET));
    const double ours = seconds_of([&] { run_job(job); });
    const double theirs = seconds_of([&] {
        // Downloads into a folder of its own, since rclone copy skips files already present and
        // would have nothing to do in cloud-source.
        run_rclone(target, work, {"copy", remote + "docs", work + "/docs"});
        run_tool({"zip", "-r", "-q", "cloud-theirs.zip", "docs"});
        run_rclone(target, work, {"copyto", work + "/cloud-theirs.zip", remote + "theirs.zip"});
    });
    std::printf("%-28s %-24s %10.3f s   %-14s %10.3f s   ratio %.2f\n",
                qPrintable(QStringLiteral("cloud compress, %1 objects").arg(count)), "ZIP job (s3rver)", ours,
                "rclone copy + zip -r + rclone copyto", theirs, ours / theirs);
    QDir(work + "/cloud-source").removeRecursively();
    QDir(work + "/docs").removeRecursively();
    QFile::remove(work + "/cloud-theirs.zip");
}

}  // namespace cvn::bench
