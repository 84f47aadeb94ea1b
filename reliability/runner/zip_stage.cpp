/*
 * Sets up, runs and judges one ZIP compress or extract case at a time, on local folders or on an
 * S3 test server. The run writes fixture files with seeded bytes, then either runs the job in this
 * process or starts the driver and kills it, and last reads the destination back and compares it
 * with those bytes. What it sees goes into the caller's findings. A running case number keeps the
 * folders, object keys and seeds of one stage's cases apart, as they share a root folder and
 * servers. A case's fault is set after its fixtures are stored and cleared before the destination
 * is read.
 */
#include "zip_stage.h"

#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/safe_error.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/writable_connection.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/fixtures/zip_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <zip.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <vector>

namespace cvn::reliability {
namespace {

// The bucket of a named connection to our S3 test server.
constexpr char NAMED_BUCKET[] = "photos";
constexpr int FILES = 4;
// Stands between a failure's own text and the staging folder's path. Both lost_connection() and
// the run match it literally, so it must stay equal to what the job writes, line break included.
const QString RETAINED = QStringLiteral("\nWorking files retained locally: ");

// The folder's files by their member names ("docs/f0.bin", "docs/sub/f1.bin", …).
QMap<QString, QByteArray> docs_files(const ZipCase& spec, quint32 salt)
{
    // The bytes follow from the salt alone, file i being seeded with salt + i. The run passes its
    // case number times 100, so case 2 uses the seeds 200 to 203 and shares none with case 3. More
    // than 100 files would make neighbouring cases overlap.
    QMap<QString, QByteArray> files;
    for (int i = 0; i < FILES; ++i) {
        // One word more than the whole words in the size, so the buffer covers a remainder and is
        // not empty for size 0. A size of 10 gives 3 words, 12 bytes, of which the first 10 are
        // used.
        std::vector<quint32> words(std::size_t(spec.file_size / 4 + 1));
        QRandomGenerator(salt + quint32(i)).fillRange(words.data(), qsizetype(words.size()));
        // Odd files go one folder deeper, so f1 and f3 also exercise a nested folder.
        files.insert((i % 2 ? QStringLiteral("docs/sub/f%1.bin") : QStringLiteral("docs/f%1.bin")).arg(i),
                     QByteArray(reinterpret_cast<const char*>(words.data()), spec.file_size));
    }
    return files;
}

void write_file(const QString& path, const QByteArray& bytes)
{
    // Callers pass nested names such as docs/sub/f1.bin, whose folders need not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

// Every file member with its bytes, read through libzip (which checks each
// checksum); nullopt for anything that is not a whole archive.
std::optional<QMap<QString, QByteArray>> archive_files(const QString& path)
{
    int error = 0;
    // The consistency check makes libzip compare the central directory with the members' own
    // headers, so an archive whose parts disagree already fails to open.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return std::nullopt;
    QMap<QString, QByteArray> files;
    bool whole = true;
    for (zip_int64_t index = 0; whole && index < zip_get_num_entries(archive, 0); ++index) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(index), 0));
        // Folder entries hold no bytes and have no counterpart in the fixture map, which lists
        // files only.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        zip_file_t* member = zip_fopen_index(archive, zip_uint64_t(index), 0);
        QByteArray bytes;
        char block[65536];
        zip_int64_t got = 0;
        // zip_fread gives 0 at the member's end and a negative number on an error, a wrong
        // checksum included. The loop stops on both, and the last value tells them apart. A member
        // that did not open leaves the value at 0, which is why the pointer is tested as well.
        while (member && (got = zip_fread(member, block, sizeof block)) > 0)
            bytes.append(block, qsizetype(got));
        whole = member && got == 0;
        if (member)
            zip_fclose(member);
        files.insert(name, bytes);
    }
    // Closes the archive without writing anything back; zip_close is the call that would commit
    // changes.
    zip_discard(archive);
    return whole ? std::optional(files) : std::nullopt;
}

// The files below `folder` by relative path.
QMap<QString, QByteArray> local_files(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are listed too, so a leftover under a dot name is still found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened stays in the map with placeholder bytes, so it shows up as
        // a mismatch and not as a missing file.
        files.insert(QDir(folder).relativeFilePath(file.fileName()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

// Whether a failed job says it lost its connection. A named connection's
// provider hands on a lost connection as its own ConnectionError, whose kind
// the job cannot tell from other failures: there the user's text must say it.
bool lost_connection(const ZipCase& spec, const JobEnd& end)
{
    if (!spec.named)
        return end.kind() == JobErrorKind::connection;
    // The expected text comes from passing a sample error through safe_error(), not from a copy of
    // its wording. The message must be that text with the retained-files note directly after it;
    // anything in between counts as another failure.
    const QString lost = safe_error(s3::TransportError("GetObject", s3::TransportErrorKind::closed, "cut")).message;
    return end.message().startsWith(lost + RETAINED);
}

int staging_folders(const QString& folder)
{
    // Looks at direct subfolders only. A folder that does not exist has no entries and gives 0.
    return int(QDir(folder).entryList({QStringLiteral("wayfold-zip-*")}, QDir::Dirs | QDir::Hidden).size());
}

// The start's cleanup as the driver's next start would run it (its private
// temporary folder below `cache_home`, the journal shared with the runner);
// the staging folders still there after it.
int staging_left_after_start(const QString& cache_home, const cloud::AccountSettings& account)
{
    test::ScopedEnvironment environment;
    // Must be the cache folder the driver was given, and be set before the cleanup runs, or the
    // cleanup would look elsewhere than the count below.
    environment.set("XDG_CACHE_HOME", cache_home);
    const std::atomic<bool> never{false};
    cloud::clean_up_leftovers(account, never);
    return staging_folders(cache_home + "/Corvane/tmp");
}

// Runs the compress in the driver and SIGKILLs it; false when it ended first.
bool killed_compress(const QString& source, const QString& archive, const QString& cache_home,
                     std::chrono::milliseconds after, Findings& findings)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() + "/reliability_zip_driver");
    child.setArguments({source, archive});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache_home);
    child.setProcessEnvironment(environment);
    // The child's error output goes straight to the runner's, which leaves its standard output to
    // the "started" line and the result line read further down.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    // The driver prints its first line right before it runs the job, so waiting for output makes
    // the kill delay count from the job's start and not from the launch of the process.
    if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
        throw std::runtime_error("cannot start the ZIP driver");
    bool killed = false;
    if (!child.waitForFinished(int(after.count())))
        killed = ::kill(pid_t(child.processId()), SIGKILL) == 0;
    // Waits for the child to be gone, so that the exit status read below is final. One that is
    // still there after a minute is reported, then killed and waited for without a limit.
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(60000)) {
        ++findings.crashes;
        findings.fail(QStringLiteral("the driven ZIP job did not end within 60 s"));
        child.kill();
        child.waitForFinished(-1);
    }
    // A delivered signal is not enough: the child may have exited by itself just before it
    // arrived. Only a crash exit shows that the kill cut the job short.
    if (killed && child.exitStatus() == QProcess::CrashExit)
        return true;
    // Drops the first line, so "started\nsucceeded\n" leaves "succeeded", or the job's message
    // when it failed.
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).section('\n', 1).trimmed();
    if (child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0) {
        ++findings.crashes;
        findings.fail(QStringLiteral("the driven ZIP job ended on its own without success: ") + said);
    }
    // Reached with a finding or without: a job that succeeded before its kill is no failure, and
    // the caller reports it as ended first.
    return false;
}

}  // namespace

ZipStage::ZipStage(std::shared_ptr<TransferStage> cloud)
    : cloud_(std::move(cloud))
{
}

ZipStage::~ZipStage() = default;

test::S3TestServer& ZipStage::server(const ZipCase& spec)
{
    if (!spec.named)
        return cloud_->server();
    // Made on the first named case and kept for the later ones, so they share one server and
    // bucket. named_job() calls this for that effect before it uses the connection.
    if (!named_)
        named_ = std::make_unique<test::WritableConnection>(QStringLiteral("s3"));
    return named_->server();
}

std::string ZipStage::bucket(const ZipCase& spec) const
{
    return spec.named ? NAMED_BUCKET : TransferStage::BUCKET;
}

ZipJob ZipStage::named_job(const ZipCase& spec, const QString& source, const QString& destination)
{
    server(spec);  // makes the connection with the first named case
    const Location connection(QStringLiteral("connection:photos"), QStringLiteral("Photos"), QStringLiteral("cloud"),
                              named_->id);
    ZipJob job;
    job.operation = spec.compress ? QStringLiteral("compress") : QStringLiteral("extract_many");
    job.provider_type = QStringLiteral("cloud");
    job.paths = {source};
    job.destination = destination;
    job.source_locations = QList<Location>{connection};
    // The factories hold a plain pointer to the connection this stage owns, so the job must not
    // run after the stage is gone. Source and destination both lie on this one connection.
    test::WritableConnection* named = named_.get();
    job.source_factory = [named](const Location&) { return named->provider(); };
    job.provider_factory = [named] { return named->provider(); };
    // Past Bundra's 20 GiB download headroom, which this drive may not have.
    job.free_space = [](const QString&) { return qint64(1) << 40; };
    return job;
}

void ZipStage::run(const ZipCase& spec, Findings& findings)
{
    // Case 3 works in a folder z3, under the keys "z3/" and with the salt 300.
    const int number = ++cases_;
    // The closing slash matters where keys are matched by prefix: without it, case 1's cleanup
    // would also take the keys of case 10.
    const std::string prefix = "z" + std::to_string(number) + "/";
    const QString case_folder = (spec.local_root.isEmpty() ? root_.path() : spec.local_root)
                              + QStringLiteral("/z%1").arg(number);
    const QMap<QString, QByteArray> docs = docs_files(spec, quint32(number) * 100);
    // Beside the case folder and not in it, so the made archive, the copy read back and the
    // driver's cache are not mistaken for something the job left. It stays below the stage's own
    // root even when the case names another local root.
    const QString scratch = root_.path(QStringLiteral("z%1-scratch").arg(number));
    QDir().mkpath(scratch);

    const std::string bucket_name = bucket(spec);
    const auto cloud_key = [&prefix](const QString& path) { return prefix + path.toStdString(); };
    // A connection's paths are below its bucket; the built-in cloud's start with it.
    const auto cloud_path = [&](const QString& path) {
        // For case 3, "src/docs" becomes "z3/src/docs" on a named connection, and the bucket name,
        // a slash and the same path on the built-in cloud.
        const QString below = QString::fromStdString(prefix) + path;
        return spec.named ? below : QString::fromStdString(bucket_name) + u'/' + below;
    };
    const QString archive_name = spec.compress ? QStringLiteral("dst/docs.zip") : QStringLiteral("src/docs.zip");
    if (spec.compress) {
        for (auto file = docs.cbegin(); file != docs.cend(); ++file) {
            if (spec.cloud)
                server(spec).put_object(bucket_name, cloud_key("src/" + file.key()), file.value().toStdString());
            else
                write_file(case_folder + "/src/" + file.key(), file.value());
        }
    } else {
        std::vector<test::ZipEntry> entries;
        for (auto file = docs.cbegin(); file != docs.cend(); ++file)
            entries.push_back({file.key(), file.value()});
        const QString made = scratch + "/docs.zip";
        test::write_zip(made, entries);
        QFile read(made);
        read.open(QIODevice::ReadOnly);
        if (spec.cloud)
            server(spec).put_object(bucket_name, cloud_key(archive_name), read.readAll().toStdString());
        else
            write_file(case_folder + "/" + archive_name, read.readAll());
    }
    QDir().mkpath(case_folder + "/dst");
    // An extract keeps the members' full names below this folder, so docs/f0.bin is expected at
    // dst/docs/docs/f0.bin.
    const QString destination = spec.compress ? archive_name : QStringLiteral("dst/docs");

    // Private to the case, so the staging folders counted in it are those of this one driver run.
    const QString cache_home = scratch + "/cache";
    std::optional<JobEnd> end;
    QString staging;
    if (spec.kill_after) {
        // Takes local paths and always compresses, so a case with a kill time has to be a local
        // compress; nothing here checks that.
        const bool killed = killed_compress(case_folder + "/src/docs", case_folder + "/" + destination, cache_home,
                                            *spec.kill_after, findings);
        // Counted before the cleanup below, which changes the number.
        const int staging_left = staging_folders(cache_home + "/Corvane/tmp");
        const int after_start = staging_left_after_start(cache_home, cloud_->account());
        findings.figure = QStringLiteral("%1, %2 staging folder(s) left, %3 after the next start")
                              .arg(killed ? QStringLiteral("killed") : QStringLiteral("ended first"))
                              .arg(staging_left)
                              .arg(after_start);
        // A job that ended first named its staging folder to the user, who keeps it.
        if (killed && after_start != 0)
            findings.fail(QStringLiteral("a killed job's staging folder outlived the next start's cleanup"));
    } else {
        ZipJob job;
        job.operation = spec.compress ? QStringLiteral("compress") : QStringLiteral("extract");
        if (spec.named) {
            // "extract_many" makes the archive's own subfolder in the folder it is given.
            job = named_job(spec, cloud_path(spec.compress ? QStringLiteral("src/docs") : archive_name),
                            cloud_path(spec.compress ? destination : QStringLiteral("dst")));
        } else if (spec.cloud) {
            job.provider_type = QStringLiteral("cloud");
            job.account = cloud_->account();
            job.paths = {spec.compress ? cloud_path("src/docs") : cloud_path(archive_name)};
            job.destination = cloud_path(destination);
        } else {
            job.provider_type = QStringLiteral("local");
            job.local_root = case_folder;
            job.paths = {case_folder + (spec.compress ? "/src/docs" : "/" + archive_name)};
            job.destination = case_folder + "/" + destination;
        }
        if (spec.plenty_of_room)
            job.free_space = [](const QString&) { return qint64(1) << 40; };
        // The fault gets the case's key prefix along with the server, so it can be limited to this
        // case's objects.
        if (spec.fault)
            spec.fault(server(spec), prefix);
        {
            // Whatever the case wants in force during the job lives exactly as long as this block,
            // and is released before the destination is inspected.
            const std::shared_ptr<void> held = spec.during ? spec.during() : nullptr;
            const test::ZipRun run = test::run_zip_job(job);
            end = run.end;
            staging = run.staging;
        }
        // Cleared before the read-back, and so that the next case on this server starts without
        // it.
        server(spec).clear_faults();
        findings.ending = end->succeeded() ? QStringLiteral("the job succeeded") : "the job failed: " + end->message();
        if (end->succeeded() && spec.expect == Expect::failure)
            findings.fail(QStringLiteral("a fault that must fail reported success"));
        // A success passes here: this expectation only rules how a job that did fail must explain
        // itself.
        if (!end->succeeded() && spec.expect == Expect::connection_failure && !lost_connection(spec, *end))
            findings.fail(QStringLiteral("a lost connection reported as another failure: ") + end->message());
        if (!end->succeeded()) {
            // The empty path is tested first, since a message ending in the bare note would
            // otherwise match it.
            if (staging.isEmpty() || !end->message().endsWith(RETAINED + staging))
                findings.fail(QStringLiteral("the failure does not end with the staging folder: ") + end->message());
            // The S3 client's own texts name the request ("… for PutObject: …", "[request id …]").
            if (end->message().contains(QLatin1String("request id")) || end->message().contains(QLatin1String("Object:")))
                findings.fail(QStringLiteral("a raw service text reached the message: ") + end->message());
            if (!staging.isEmpty() && !QFileInfo(staging).isDir())
                findings.fail(QStringLiteral("the staging folder was not kept: ") + staging);
        }
    }
    // A driven case has no end and counts as not succeeded, so it may leave no archive. The checks
    // on a reported failure therefore test for an end as well.
    const bool succeeded = end && end->succeeded();

    // What the destination holds, as local files by relative path.
    QMap<QString, QByteArray> found;
    bool archive_present = false;
    const QString local_archive = scratch + "/found.zip";
    if (spec.cloud) {
        // An extract's prefix ends in a slash, so a sibling such as z3/dst/docs2/f0.bin does not
        // match and the rest of each key is the member's name.
        const std::string below = cloud_key(destination) + (spec.compress ? "" : "/");
        for (const std::string& key : server(spec).keys(bucket_name)) {
            if (key.rfind(below, 0) != 0)
                continue;
            const QString relative = QString::fromStdString(key.substr(below.size()));
            const QByteArray bytes = QByteArray::fromStdString(server(spec).object(bucket_name, key)->data);
            if (spec.compress) {
                archive_present = true;
                write_file(local_archive, bytes);
            } else if (!relative.endsWith(QLatin1Char('/'))) {
                // Keys ending in a slash stand for folders and are passed over, as the fixture map
                // holds files only.
                found.insert(relative, bytes);
            }
        }
    } else if (spec.compress) {
        archive_present = QFileInfo::exists(case_folder + "/" + destination);
        if (archive_present)
            QFile::copy(case_folder + "/" + destination, local_archive);
        found = local_files(case_folder + "/dst");
        // The archive is judged on its own below. Whatever else lies in dst is a leftover, whether
        // the job succeeded, failed or was killed.
        found.remove(QStringLiteral("docs.zip"));
        findings.part_files += int(found.size());
        for (auto left = found.cbegin(); left != found.cend(); ++left)
            findings.fail(QStringLiteral("left beside the archive: dst/") + left.key());
    } else {
        found = local_files(case_folder + "/" + destination);
    }

    if (spec.compress) {
        if (archive_present) {
            const auto members = archive_files(local_archive);
            // Holds however the job ended: an archive under its final name must have exactly the
            // fixture's members and bytes, with none missing, extra or changed.
            if (!members || *members != docs) {
                ++findings.half_written;
                findings.fail(QStringLiteral("the archive under its destination name is not whole"));
            } else if (end && !succeeded && !spec.cloud) {
                // Asked of local compresses only: an upload can be stored although its reply was
                // lost, so a failed cloud job may leave a whole archive.
                findings.fail(QStringLiteral("a failed compress left its archive at the destination"));
            }
        } else if (succeeded) {
            ++findings.files_lost;
            findings.fail(QStringLiteral("a compress that succeeded left no archive"));
        }
    } else {
        // A failed extract may leave some of its files, but each one present must be a member with
        // all its bytes.
        for (auto file = found.cbegin(); file != found.cend(); ++file) {
            if (!docs.contains(file.key())) {
                ++findings.part_files;
                findings.fail(QStringLiteral("left under the destination: ") + file.key());
            } else if (docs.value(file.key()) != file.value()) {
                ++findings.half_written;
                findings.fail(QStringLiteral("a half file under a member's name: ") + file.key());
            }
        }
        // Comparing the counts is enough: a foreign file could make up for a missing one, but it
        // has already failed the case above.
        if (succeeded && found.size() != docs.size()) {
            ++findings.files_lost;
            findings.fail(QStringLiteral("an extract that succeeded left %1 of %2 files").arg(found.size()).arg(docs.size()));
        }
    }

    // The case's folders go; a failure's staging folder was checked and goes too.
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();
    QDir(case_folder).removeRecursively();
    QDir(scratch).removeRecursively();
    if (spec.cloud) {
        for (const std::string& key : server(spec).keys(bucket_name)) {
            if (key.rfind(prefix, 0) == 0)
                server(spec).delete_object(bucket_name, key);
        }
    }
}

}  // namespace cvn::reliability
