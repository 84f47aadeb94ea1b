/*
 * Builds one populated test drive per OAuth kind on demand and turns the outcome of a provider
 * call into a record that cases compare. Both provider getters and root_names go through drive(),
 * so whichever runs first fills the servers and the expected names together. A case then runs its
 * call through call_end and hands the result to expect_failure, or reads the fields itself.
 */
#include "oauth_stage.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"

#include <QElapsedTimer>

#include <exception>

namespace cvn::reliability {
namespace {

// Used both to set up the servers and to size the root, so the page count holds only while both
// read this value.
constexpr int DROPBOX_PAGE = 20;

std::size_t slot(OAuthKind kind)
{
    // Indexes both arrays, so the kinds must number from 0 without gaps.
    return std::size_t(kind);
}

// Root rows (a folder and files) for ROOT_PAGES pages: Graph's 200 a page,
// Drive's 1000, Dropbox's page size of the servers.
int root_files(OAuthKind kind)
{
    const int page = kind == OAuthKind::onedrive ? 200 : kind == OAuthKind::google ? 1000 : DROPBOX_PAGE;
    // Two full pages and a half one, less one for the "downloads" folder: OneDrive gets 200 * 2 +
    // 100 - 1 = 499 files, so 500 rows list as 200, 200 and 100.
    return page * (ROOT_PAGES - 1) + page / 2 - 1;
}

}  // namespace

const char* kind_label(OAuthKind kind)
{
    switch (kind) {
    case OAuthKind::onedrive: return "OneDrive";
    case OAuthKind::google: return "Google Drive";
    case OAuthKind::dropbox: return "Dropbox";
    }
    return "?";
}

QString CallEnd::describe() const
{
    if (succeeded)
        return QStringLiteral("succeeded");
    if (cut_off)
        return QStringLiteral("still running at its deadline, stopped");
    if (!other.isEmpty())
        return QStringLiteral("threw ") + other;
    return QStringLiteral("\"%1\" (%2)").arg(message, status);
}

CallEnd call_end(const std::function<void(const OperationContext&)>& call, std::chrono::seconds limit)
{
    CallEnd end;
    QElapsedTimer clock;
    clock.start();
    const qint64 limit_ms = std::chrono::milliseconds(limit).count();
    OperationContext context;
    // Takes effect only when the call polls it. It refers to the local clock, so the context must
    // not outlive this function.
    context.cancelled = [&clock, limit_ms] { return clock.elapsed() > limit_ms; };
    try {
        call(context);
        end.succeeded = true;
    } catch (const ConnectionError& error) {
        // Caught ahead of std::exception, so the text and status word are kept apart from
        // unexpected errors.
        end.message = error.message();
        end.status = error.status();
    } catch (const OperationCancelled&) {
        end.cut_off = true;
    } catch (const std::exception& error) {
        end.other = QString::fromUtf8(error.what());
    }
    end.seconds = double(clock.elapsed()) / 1000.0;
    return end;
}

void expect_failure(const CallEnd& end, const QString& message, const QString& status, Findings& found)
{
    found.ending = end.describe();
    // Tested first because a stopped call leaves message and status empty and would otherwise read
    // as a wrong text.
    if (end.cut_off) {
        found.fail(QStringLiteral("did not end in time: stopped after %1 s").arg(end.seconds, 0, 'f', 1));
    } else if (!end.other.isEmpty()) {
        ++found.crashes;
        found.fail(QStringLiteral("threw something else: ") + end.other);
    } else if (end.succeeded) {
        found.fail(QStringLiteral("reported success"));
    } else if (end.message != message || end.status != status) {
        found.fail(QStringLiteral("ended %1, not \"%2\" (%3)").arg(end.describe(), message, status));
    }
}

test::OAuthDrive& OAuthStage::drive(OAuthKind kind)
{
    std::unique_ptr<test::OAuthDrive>& drive = drives_[slot(kind)];
    if (drive)
        return *drive;
    test::OAuthTestServersOptions server_options;
    server_options.dropbox_page_size = DROPBOX_PAGE;
    drive = std::make_unique<test::OAuthDrive>(kind, server_options, [](ObjectClientOptions& options) {
        options.oauth.idle_timeout = IDLE_LIMIT;
    });
    test::OAuthTestServers& servers = drive->servers();
    QStringList& names = root_names_[slot(kind)];
    servers.add_folder(kind, QStringLiteral("downloads"));
    names << QStringLiteral("downloads");
    for (int index = 0; index < root_files(kind); ++index) {
        // Four digits hold the highest index, 2498 for Google, so name order is also number order.
        const QString name = QStringLiteral("f%1.txt").arg(index, 4, 10, QLatin1Char('0'));
        servers.add_file(kind, name, name.toUtf8());
        names << name;
    }
    for (const qint64 size : DOWNLOAD_SIZES)
        servers.add_generated_file(kind, file_path(size), size);
    return *drive;
}

std::unique_ptr<StorageProvider> OAuthStage::provider(OAuthKind kind)
{
    return drive(kind).provider();
}

std::unique_ptr<StorageProvider> OAuthStage::provider_without_refresh(OAuthKind kind)
{
    test::OAuthDrive& saved = drive(kind);
    // Read from the store on each call, so a token saved by an earlier refresh is the one used.
    const QString access = saved.store().secrets(saved.id()).value(QStringLiteral("access_token"));
    return saved.unsaved_provider({{QStringLiteral("access_token"), access}});
}

const QStringList& OAuthStage::root_names(OAuthKind kind)
{
    // Called for its effect: the names are empty until the drive is built.
    drive(kind);
    return root_names_[slot(kind)];
}

QString OAuthStage::file_path(qint64 size)
{
    return QStringLiteral("downloads/%1.bin").arg(size);
}

}  // namespace cvn::reliability
