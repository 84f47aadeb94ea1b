/*
 * Brings a file from a pane to the user's default application. A local file goes there directly; a
 * cloud file passes choose_open(), is downloaded by a worker while the progress panel counts its
 * bytes, and reaches cloud_open_done(), which opens the copy or reports why not. Two records are
 * kept: workers_ holds each download until its thread finishes, and active_ names the one cloud
 * open that the panel shows. start_download() uses only the first, so its downloads neither touch
 * the panel nor block an open.
 */
#include "window/open/item_opener.h"

#include "cvn/errors.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "window/open/cloud_copy_names.h"
#include "window/open/edit_offer.h"
#include "window/progress/operation_progress_panel.h"

#include <QUrl>

namespace cvn {
namespace {

const QString ALREADY_DOWNLOADING = QStringLiteral("A cloud file is already downloading. Cancel it or wait for it to finish.");
const QString DOWNLOADING_STATUS = QStringLiteral("Downloading %1 for preview…");
const QString DOWNLOADING_OPERATION = QStringLiteral("Downloading %1");
const QString DOWNLOAD_COMPLETE = QStringLiteral("Download complete");
const QString DOWNLOAD_STOPPED = QStringLiteral("Download stopped");
const QString CANCELLED_STATUS = QStringLiteral("Cloud download cancelled. No file was opened.");
const QString OPEN_ERROR_TITLE = QStringLiteral("Open File Error");
const QString OPEN_FAILED_STATUS = QStringLiteral("Unable to open file");
const QString OPENED_STATUS = QStringLiteral("Opened %1");
const QString NO_APPLICATION_STATUS = QStringLiteral("No application could open %1.");
const QString EDITING_STATUS = QStringLiteral("Opened %1 — editor Save will upload back to cloud");
const QString EDIT_COPY_TIP = QStringLiteral("Edited local copy: %1");

// What the sessions need to save the copy back: the worker's own record of
// the object, and a way to reach its connection again on a save's thread.
EditOpening edit_opening(const OpenCloudFileWorker& worker, const QString& local)
{
    // The factory and location are copied into the callable, because the worker is deleted after
    // its thread finishes while a save may come much later.
    return {.local = local,
            .remote = worker.cloud_path(),
            .factory = [providers = worker.provider_factory(), location = worker.location()] {
                return providers.create(location);
            },
            .fingerprint = worker.edit_fingerprint(),
            .hash = worker.edit_hash()};
}

}  // namespace

// The provider factory is kept by reference and must outlive this object.
ItemOpener::ItemOpener(const ProviderFactory& providers, UrlOpener open_url, OpenCloudFileWorker::FreeSpace free_space,
                       ItemOpenerHooks hooks, QObject* parent)
    : QObject(parent),
      providers_(providers),
      open_url_(std::move(open_url)),
      free_space_(std::move(free_space)),
      hooks_(std::move(hooks))
{
}

void ItemOpener::open_local(const Location& location, const QString& path, const QString& name)
{
    QString full;
    try {
        // A path the check rejects never reaches the application; its message goes to the status
        // line.
        full = require_local_path_under(location.root(), path);
    } catch (const ValueError& error) {
        hooks_.show_status(error.message(), ui::StatusKind::failure);
        return;
    }
    if (!open_with_default_application(full))
        hooks_.show_status(NO_APPLICATION_STATUS.arg(name), ui::StatusKind::failure);
}

void ItemOpener::open_cloud(const Location& location, const QString& path, const QString& name)
{
    // Tested before the question, so nobody answers it for an open that cannot start.
    if (active_) {
        hooks_.show_status(ALREADY_DOWNLOADING, ui::StatusKind::warning);
        return;
    }
    const OpenChoice choice = choose_open(hooks_.connection_access(location), hooks_.prompts());
    if (choice == OpenChoice::cancel)
        return;
    // The box ran an event loop: an open may have begun meanwhile.
    if (active_) {
        hooks_.show_status(ALREADY_DOWNLOADING, ui::StatusKind::warning);
        return;
    }
    // A preview passes an empty edit root, just as start_download() does.
    OpenCloudFileWorker* worker =
        hold(location, path, name, choice == OpenChoice::edit ? edit_copies_root() : QString());
    // Set before the worker starts, because the progress and end handlers ignore any worker that
    // is not the active one.
    active_ = worker;
    hooks_.show_status(DOWNLOADING_STATUS.arg(name), ui::StatusKind::success);
    const QString operation = DOWNLOADING_OPERATION.arg(name);
    OperationProgressPanel& panel = hooks_.panel();
    panel.begin_operation_progress(operation);
    // After the begin, which hides the button: Cancel is there for the whole download.
    panel.set_operation_cancel_callback(guarded_cancel(worker));
    connect(worker, &OpenCloudFileWorker::bytes_progress, this,
            [this, worker, operation](qint64 done, qint64 total) {
                // A queued report can arrive after its open has ended, and must not write over the
                // panel then.
                if (worker == active_)
                    hooks_.panel().update_operation_bytes(operation, done, total);
            },
            Qt::QueuedConnection);
    // Queued before `finished`, so the worker is still there.
    connect(worker, &OpenCloudFileWorker::ended, this,
            [this, worker](const JobEnd& end) { cloud_open_done(*worker, end); }, Qt::QueuedConnection);
    // Started last, once the connections and Cancel are in place, so no early report is lost.
    worker->start();
}

OpenCloudFileWorker* ItemOpener::start_download(const Location& location, const QString& path, const QString& name)
{
    // The worker comes back without being started here, which leaves the caller time to connect to
    // its signals.
    return hold(location, path, name);
}

OpenCloudFileWorker* ItemOpener::hold(const Location& location, const QString& path, const QString& name,
                                      const QString& edit_root)
{
    auto* worker = new OpenCloudFileWorker(path, name, location, providers_, free_space_, edit_root, this);
    workers_.append(worker);
    // The worker is released on the thread's own finish, not on `ended`, because destroying a
    // QThread that still runs is fatal. The queued connection brings the removal to this object's
    // thread, where workers_ is used.
    connect(worker, &QThread::finished, this, [this, worker] {
        workers_.removeOne(worker);
        worker->deleteLater();
    }, Qt::QueuedConnection);
    return worker;
}

void ItemOpener::cloud_open_done(const OpenCloudFileWorker& worker, const JobEnd& end)
{
    if (&worker != active_)
        return;
    // Cleared before the result is reported: a failure box may run an event loop, and a new open
    // can then begin.
    active_ = nullptr;
    const bool ok = end.succeeded();
    hooks_.panel().finish_operation_progress(ok, ok ? DOWNLOAD_COMPLETE : DOWNLOAD_STOPPED);
    // On success this text is the local path of the copy, otherwise the message for the failure
    // box. Everything needed from the worker is read before open_file_done(), as the worker may be
    // deleted while that box is up.
    const QString result = worker.result_text(end);
    const bool editable = ok && worker.is_editing();
    // Watched before it opens: an editor's first save must not go unseen.
    if (editable)
        hooks_.watch_edit(edit_opening(worker, result));
    const bool opened = open_file_done(ok, result, end.cancelled());
    if (!editable)
        return;
    // Unopened, the copy is still watched: the tip says where it is.
    if (opened)
        hooks_.show_status(EDITING_STATUS.arg(result.section(u'/', -1)), ui::StatusKind::success);
    // Comes after the status lines, since show_status sets a tool tip of its own that would
    // replace this one.
    hooks_.status_tool_tip(EDIT_COPY_TIP.arg(result));
}

bool ItemOpener::open_file_done(bool ok, const QString& result, bool cancelled)
{
    if (ok) {
        const QString name = result.section(u'/', -1);
        if (open_with_default_application(result)) {
            hooks_.show_status(OPENED_STATUS.arg(name), ui::StatusKind::success);
            return true;
        }
        // The download itself worked, so this gets a status line and no box.
        hooks_.show_status(NO_APPLICATION_STATUS.arg(name), ui::StatusKind::failure);
    } else if (cancelled) {
        hooks_.show_status(CANCELLED_STATUS, ui::StatusKind::warning);
    } else {
        // The line says it while the box is up.
        hooks_.show_status(OPEN_FAILED_STATUS, ui::StatusKind::failure);
        hooks_.prompts().warning(OPEN_ERROR_TITLE, result);
    }
    return false;
}

bool ItemOpener::open_with_default_application(const QString& absolute_path)
{
    // fromLocalFile() takes the whole string as a path, so a "#" or "%" in a file name is not read
    // as URL syntax.
    return open_url_(QUrl::fromLocalFile(absolute_path));
}

}  // namespace cvn
