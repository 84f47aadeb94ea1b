/*
 * Builds the cases that extract malformed ZIP archives from a cloud bucket, and one whose contents
 * exceed the free space, and checks what each leaves behind. A row hands its bytes and expected
 * outcome to a shared lambda, which picks the server; the stage then uploads the archive beside a
 * sentinel, runs the job and compares the message, time, memory, staging, temporary folder and
 * bucket. Rows on one server share its bucket, so each run works under a new numbered prefix. Each
 * run also removes its staging folder, so that it does not pile up in the folder the next one
 * inspects.
 */
#include "malformed_archive_rows.h"

#include "cvn/platform/private_temp_folder.h"
#include "peak_resident.h"
#include "support/fixtures/malformed_archives.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/fixtures/zip_runs.h"
#include "support/s3/cloud_account_server.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace cvn::reliability {
namespace {

constexpr char BUCKET[] = "box";
const QByteArray SENTINEL = QByteArrayLiteral("the sentinel's own bytes");
// Joins the refusal to the staging path in a failed job's message. The comparison is exact, so a
// change to that wording has to be made here too.
const QString RETAINED = QStringLiteral("\nWorking files retained locally: ");

// Hidden and system entries count as well. QDir sorts by name unless told otherwise, so two of
// these lists can be compared directly.
QStringList private_temp_entries()
{
    return QDir(platform::private_temp_folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot);
}

// Links and part files below the staging folder, one line each.
QStringList staging_harm(const QString& staging)
{
    QStringList harm;
    // The iterator does not follow links, so a link to a folder is reported but not entered. The
    // System filter also brings in links whose target does not exist.
    QDirIterator it(staging, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            harm << QStringLiteral("a link was made in staging: ") + entry.fileName();
        if (entry.fileName().endsWith(QLatin1String(".part")))
            harm << QStringLiteral("a part file was left in staging: ") + entry.fileName();
    }
    return harm;
}

// Every file below `folder`, by relative path, sorted.
QStringList files_below(const QString& folder)
{
    // Only files are listed, so an empty folder leaves no trace in the comparison.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A built-in cloud the rows share, each row under a prefix of its own.
class CloudArchiveStage {
public:
    explicit CloudArchiveStage(test::S3Backend backend)
        : server_(backend, {BUCKET})
    {
    }

    // "m<n>/archive.zip" holding `bytes` and "m<n>/sentinel/keep.txt" beside
    // it, then the archive extracted to "m<n>/archive". `error` is the exact
    // refusal, empty when the archive is sound after all; `kept` what the
    // extraction wrote before it: all of it reaches the destination after a
    // success, none after a refusal, when it stays in staging's "extracted".
    void run(const QByteArray& bytes, const QString& error, const QStringList& kept, qint64 free_space,
             Findings& found)
    {
        // Counted up first, so the first run works under "m1/".
        const QString prefix = QStringLiteral("m%1/").arg(++cases_);
        server_.put(BUCKET, prefix + "archive.zip", bytes);
        server_.put(BUCKET, prefix + "sentinel/keep.txt", SENTINEL);
        const QStringList temp_before = private_temp_entries();
        ZipJob job;
        job.operation = QStringLiteral("extract");
        job.provider_type = QStringLiteral("cloud");
        job.account = server_.settings();
        job.paths = {QLatin1String(BUCKET) + u'/' + prefix + "archive.zip"};
        job.destination = QLatin1String(BUCKET) + u'/' + prefix + "archive";
        // Only a positive figure replaces the job's own view of the disk; the malformed rows pass
        // 0.
        if (free_space > 0)
            job.free_space = [free_space](const QString&) { return free_space; };

        const PeakResident peak;
        QElapsedTimer clock;
        clock.start();
        const test::ZipRun run = test::run_zip_job(job);
        const qint64 took = clock.elapsed();

        found.figure = QStringLiteral("%1 ms").arg(took);
        found.ending = run.end.succeeded() ? QStringLiteral("extracted") : run.end.message();
        if (took > ARCHIVE_CASE_MS)
            found.fail(QStringLiteral("took %1 ms").arg(took));
        if (peak.growth_mib() > ARCHIVE_CASE_MIB)
            found.fail(QStringLiteral("grew by %1 MiB").arg(peak.growth_mib()));
        if (error.isEmpty() && !run.end.succeeded())
            found.fail(QStringLiteral("a sound archive failed: ") + run.end.message());
        // For a refusal E the message must be E, then RETAINED, then the path of this run's
        // staging folder, with nothing before, between or after.
        if (!error.isEmpty() && run.end.message() != error + RETAINED + run.staging)
            found.fail(QStringLiteral("ended \"%1\", not \"%2\" and the staging line").arg(run.end.message(), error));
        if (!run.end.succeeded() && !QFileInfo(run.staging).isDir())
            found.fail(QStringLiteral("the staging folder named was not kept"));
        for (const QString& harm : staging_harm(run.staging))
            found.fail(harm);
        QStringList temp_after = private_temp_entries();
        // A refused job keeps its staging folder, so that one name is taken out before comparing.
        // Any other entry that appeared or vanished fails the case.
        temp_after.removeAll(QFileInfo(run.staging).fileName());
        if (temp_after != temp_before)
            found.fail(QStringLiteral("the private temporary folder changed: ") + temp_after.join(u", "));
        // The names found are sorted and compared as whole lists, here and in staging below, so
        // `kept` must come in the same order.
        check_bucket(prefix, run.end.succeeded() ? kept : QStringList(), found);
        if (!run.end.succeeded() && files_below(run.staging + "/extracted") != kept)
            found.fail(QStringLiteral("staging's extracted folder holds ") + files_below(run.staging + "/extracted").join(u", "));
        // Last, because the checks above still read the folder. An empty path must not get this
        // far: QDir takes it for the current directory, which would then be deleted with
        // everything in it.
        if (!run.staging.isEmpty())
            QDir(run.staging).removeRecursively();
    }

private:
    // Sorts each key by where it lies. For prefix "m3/", "m3/archive/a.txt" counts as the
    // extracted file "a.txt", "m3/archive/b/" is skipped as a folder marker, "m3/other" lies
    // beside the destination, and "other" lies outside the case. Keys of other runs, such as
    // "m2/archive.zip", pass unremarked.
    void check_bucket(const QString& prefix, const QStringList& kept, Findings& found) const
    {
        const QString below = prefix + "archive/";
        QStringList files;
        for (const QString& key : server_.keys(BUCKET)) {
            if (key.startsWith(below)) {
                if (!key.endsWith(u'/'))
                    files << key.mid(below.size());
            } else if (key.startsWith(prefix) && key != prefix + "archive.zip" && key != prefix + "sentinel/keep.txt") {
                found.fail(QStringLiteral("beside the destination: ") + key);
            } else if (!key.contains(QRegularExpression(QStringLiteral("^m\\d+/")))) {
                found.fail(QStringLiteral("outside the case: ") + key);
            }
        }
        files.sort();
        if (files != kept)
            found.fail(QStringLiteral("the destination holds ") + files.join(u", "));
        // Compares content and not mere presence, so an overwritten sentinel fails as a deleted
        // one does.
        if (server_.get(BUCKET, prefix + "sentinel/keep.txt") != SENTINEL)
            found.fail(QStringLiteral("the sentinel changed"));
    }

    test::CloudAccountServer server_;
    // Never reset, so no two runs on one stage share a prefix.
    int cases_ = 0;
};

}  // namespace

// Deflate shrinks zeros to about a thousandth, so the archive held in memory is around 1 MiB
// although its member is 1 GiB. The bytes are read out before the temporary tree goes; if the
// archive cannot be opened, the result is empty.
QByteArray gigabyte_of_zeros_zip()
{
    test::TempTree source;
    test::write_sparse_file(source.path(QStringLiteral("zeros.bin")), qint64(1) << 30, {});
    test::write_file_zip(source.path(QStringLiteral("zeros.zip")), QStringLiteral("zeros.bin"),
                         source.path(QStringLiteral("zeros.bin")));
    QFile archive(source.path(QStringLiteral("zeros.zip")));
    return archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
}

std::vector<Case> cloud_archive_rows()
{
    // s3rver starts with the first row that needs it.
    auto s3rver = std::make_shared<std::unique_ptr<CloudArchiveStage>>();
    // Each row holds a copy of this lambda, and the copies share the outer pointer. The inner one
    // starts null and is filled by the first row with a non-empty archive, whichever that is, so
    // rows can run alone or in any order.
    const auto run_row = [s3rver](const QByteArray& bytes, const QString& error, const QStringList& kept,
                                  qint64 free_space, Findings& found) {
        // s3rver answers a range of an empty object with 206 and a length of
        // 1 it never sends, so the download would wait out its time limit;
        // our own server answers 416, as S3 does.
        if (bytes.isEmpty()) {
            // This stage lasts for the one statement and has its own bucket, so its "m1/" cannot
            // meet the one on the shared server.
            CloudArchiveStage(test::S3Backend::own).run(bytes, error, kept, free_space, found);
            return;
        }
        if (!*s3rver)
            *s3rver = std::make_unique<CloudArchiveStage>(test::S3Backend::s3rver);
        (*s3rver)->run(bytes, error, kept, free_space, found);
    };
    std::vector<Case> rows;
    // The archive is captured by value, so a row still has its bytes, error and expected files
    // when it runs after this loop.
    for (const test::MalformedArchive& archive : test::malformed_archives()) {
        rows.push_back({QStringLiteral("ZIP archive from the built-in cloud: ") + archive.case_name,
                        [archive, run_row](Findings& found) {
                            run_row(archive.bytes, archive.error, archive.kept, 0, found);
                        }});
    }
    // The archive is made when the row runs, so a run that does not choose it is spared the work.
    // The empty list says that nothing may have been extracted before the refusal.
    rows.push_back({QStringLiteral("ZIP archive from the built-in cloud: 1 GiB of zeros into less free space"),
                    [run_row](Findings& found) {
                        run_row(gigabyte_of_zeros_zip(), QStringLiteral("Not enough free space to extract this ZIP safely."),
                                {}, SMALL_DISK_BYTES, found);
                    }});
    return rows;
}

}  // namespace cvn::reliability
