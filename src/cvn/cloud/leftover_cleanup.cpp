/*
 * Works through the journal entries that earlier runs left orphaned and undoes what each one
 * names: a file, a folder or an open multipart upload. Each handler checks the entry's fields
 * before it acts and answers with an Outcome. The loop in clean_up_leftovers turns that answer
 * into counts and decides whether the entry leaves the journal. All entries share one deadline and
 * one cancel flag, and uploads on the built-in account share one client.
 */
#include "cvn/cloud/leftover_cleanup.h"

#include "cvn/cloud/account_client.h"
#include "cvn/platform/in_flight_journal.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/remove_tree.h"
#include "cvn/platform/staging_folder_name.h"
#include "cvn/platform/unique_sibling.h"
#include "cvn/s3/s3_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::cloud {
namespace {

// Both removed and dropped take the entry out of the journal, dropped without counting it; failed
// keeps it there for another try.
enum class Outcome { removed, dropped, failed };

Outcome remove_part_file(const QJsonObject& fields)
{
    const QString path = fields.value(QStringLiteral("path")).toString();
    // A relative path would resolve against this run's working directory, which need not be that
    // of the run that wrote the entry. A missing field reads as an empty path and is dropped here
    // too.
    if (!QFileInfo(path).isAbsolute() || !platform::is_unique_sibling_name(QFileInfo(path).fileName(), "part"))
        return Outcome::dropped;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // lstat describes a link itself and not its target, so a link under this name fails the
    // regular-file test below. Errors other than a missing file may pass, so they keep the entry.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? Outcome::dropped : Outcome::failed;
    if (!S_ISREG(info.st_mode))
        return Outcome::dropped;
    // ENOENT here means the file went away after lstat saw it, which counts as removed.
    return ::unlink(name.constData()) == 0 || errno == ENOENT ? Outcome::removed : Outcome::failed;
}

Outcome remove_staging_folder(const QJsonObject& fields)
{
    const QString path = fields.value(QStringLiteral("path")).toString();
    if (!platform::is_staging_folder_path(path, platform::private_temp_folder_path()))
        return Outcome::dropped;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Outcome::dropped : Outcome::failed;
    if (!S_ISDIR(info.st_mode))
        return Outcome::dropped;
    const int error = platform::remove_tree(path);
    return error == 0 || error == ENOENT ? Outcome::removed : Outcome::failed;
}

// A snapshot folder lies beside a user's edited copy, not in a folder of our
// own: it goes only when it holds nothing but the snapshot.
Outcome remove_snapshot_folder(const QJsonObject& fields)
{
    const QString path = fields.value(QStringLiteral("path")).toString();
    if (!platform::is_snapshot_folder_path(path))
        return Outcome::dropped;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Outcome::dropped : Outcome::failed;
    if (!S_ISDIR(info.st_mode))
        return Outcome::dropped;
    // Hidden and system entries are listed because remove_tree would take them along unseen. A
    // folder with the snapshot and a ".notes" file gives two names, differs from the one-name list
    // and is left alone; an empty folder may go.
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!entries.isEmpty() && entries != QStringList{QLatin1String(platform::SNAPSHOT_FILE)})
        return Outcome::dropped;
    const int error = platform::remove_tree(path);
    return error == 0 || error == ENOENT ? Outcome::removed : Outcome::failed;
}

Outcome abort_connection_upload(const QJsonObject& fields, const ConnectionUploadAbort& abort,
                                const std::atomic<bool>& cancelled)
{
    // Calling an empty std::function would throw, so a missing handler counts as no answer and the
    // entry is dropped.
    const std::optional<bool> aborted = abort ? abort(fields, cancelled) : std::nullopt;
    if (!aborted)
        return Outcome::dropped;
    return *aborted ? Outcome::removed : Outcome::failed;
}

// Keeps references to the account and the cancel flag, so both must outlive it; clean_up_leftovers
// uses it as a local for one pass.
class UploadAborter {
public:
    UploadAborter(const AccountSettings& account, const std::atomic<bool>& cancelled)
        : account_(account)
        , cancelled_(cancelled)
    {
    }

    Outcome abort(const QJsonObject& fields)
    {
        const QString upload_id = fields.value(QStringLiteral("upload_id")).toString();
        // Without an id (killed before the answer came) there is nothing to name.
        if (upload_id.isEmpty() || !account_.configured()
            || fields.value(QStringLiteral("endpoint")).toString() != account_.endpoint)
            return Outcome::dropped;
        try {
            // Built at the first upload that needs it and reused for the later ones. If building
            // it throws, client_ stays empty, this entry counts as failed and the next one tries
            // again.
            if (!client_)
                client_ = make_account_client(account_);
            client_->abort_multipart_upload({fields.value(QStringLiteral("bucket")).toString().toStdString(),
                                             fields.value(QStringLiteral("key")).toString().toStdString(),
                                             upload_id.toStdString()},
                                            {&cancelled_, {}, {}, {}});
            return Outcome::removed;
        } catch (const std::exception&) {
            return Outcome::failed;
        }
    }

private:
    const AccountSettings& account_;
    const std::atomic<bool>& cancelled_;
    std::shared_ptr<s3::S3Client> client_;
};

}  // namespace

LeftoverCleanup clean_up_leftovers(const AccountSettings& account, const std::atomic<bool>& cancelled,
                                   const LeftoverLimits& limits, const ConnectionUploadAbort& connection_uploads)
{
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    UploadAborter uploads(account, cancelled);
    LeftoverCleanup cleanup;
    for (const platform::InFlightEntry& entry : platform::orphaned_in_flight(limits.entries)) {
        // Tested between entries only, so a step already running can pass the deadline. Entries
        // not reached stay in the journal and are not counted as failed.
        if (cancelled.load() || std::chrono::steady_clock::now() >= deadline)
            break;
        const QString kind = entry.fields.value(QStringLiteral("kind")).toString();
        // A kind that no branch knows keeps this value and is forgotten below. Uploads with a
        // "connection" field must be tested before plain ones: both have the same kind, and the
        // plain branch would take them for the built-in account.
        Outcome outcome = Outcome::dropped;
        if (kind == QLatin1String(platform::IN_FLIGHT_PART_FILE))
            outcome = remove_part_file(entry.fields);
        else if (kind == QLatin1String(platform::IN_FLIGHT_STAGING_FOLDER))
            outcome = remove_staging_folder(entry.fields);
        else if (kind == QLatin1String(platform::IN_FLIGHT_SNAPSHOT_FOLDER))
            outcome = remove_snapshot_folder(entry.fields);
        else if (kind == QLatin1String(platform::IN_FLIGHT_UPLOAD) && entry.fields.contains(QStringLiteral("connection")))
            outcome = abort_connection_upload(entry.fields, connection_uploads, cancelled);
        else if (kind == QLatin1String(platform::IN_FLIGHT_UPLOAD))
            outcome = uploads.abort(entry.fields);
        if (outcome == Outcome::failed) {
            ++cleanup.failed;
            continue;
        }
        if (outcome == Outcome::removed)
            ++cleanup.removed;
        // Comes after the handler, so a run killed in between still leaves the entry in the
        // journal.
        platform::forget_in_flight(entry.id);
    }
    return cleanup;
}

QString leftover_cleanup_notice(const LeftoverCleanup& cleanup)
{
    if (cleanup.failed == 0)
        return {};
    return QStringLiteral("%1 leftover(s) of an earlier run that was stopped could not be removed; Corvane will "
                          "try again at the next start.")
        .arg(cleanup.failed);
}

}  // namespace cvn::cloud
