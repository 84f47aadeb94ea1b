// Opening pane rows: a folder is entered, a ZIP archive extracted, a local
// file opened in place with the default application, and a cloud file
// downloaded into a preview copy first, one at a time.
#include "window/wayfold.h"

#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_row_roles.h"
#include "storage/local/local_provider.h"
#include "window/open/open_cloud_file_worker.h"
#include "window/open/open_route.h"
#include "window/panes/pane_rows.h"

#include <QPushButton>
#include <QTableWidgetItem>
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
const QString ZIP_NOT_YET_STATUS = QStringLiteral("Extracting ZIP archives is not available yet.");

}  // namespace

void Wayfold::open_item(PaneId pane, QTableWidgetItem* item)
{
    ExplorerPane& shown = this->pane(pane);
    PaneState& state = shown.state();
    QTableWidgetItem* first = item ? shown.table()->item(item->row(), NAME_COLUMN) : nullptr;
    if (!first)
        return;
    drop_pending_restore(pane);
    const QString name = first->data(NAME_ROLE).toString();
    if (first->data(NAME_NOT_TEXT_ROLE).toBool()) {
        show_status(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(name));
        return;
    }
    switch (open_route(state.location, first->data(USER_ROLE).toBool(), name)) {
    case OpenRoute::extract_zip:
        extract_zip(pane, opened_path(pane, *first));
        return;
    case OpenRoute::open_file:
        open_file(pane, first);
        return;
    case OpenRoute::enter_folder:
        break;
    }
    if (shown.shows_search_results()) {
        state.path = trimmed_provider_path(first->data(PATH_ROLE).toString());
        shown.clear_search_box();
        state.search_query.clear();
    } else {
        state.path = _join({state.path, name});
    }
    refresh_pane(pane);
}

QString Wayfold::opened_path(PaneId pane, const QTableWidgetItem& first) const
{
    const ExplorerPane& shown = this->pane(pane);
    if (shown.shows_search_results())
        return trimmed_provider_path(first.data(PATH_ROLE).toString());
    return _join({shown.state().path, first.data(NAME_ROLE).toString()});
}

void Wayfold::extract_zip(PaneId, const QString&)
{
    show_status(ZIP_NOT_YET_STATUS, ui::StatusKind::warning);
}

void Wayfold::open_file(PaneId pane, QTableWidgetItem* item)
{
    const ExplorerPane& shown = this->pane(pane);
    const QTableWidgetItem* first = item ? shown.table()->item(item->row(), NAME_COLUMN) : nullptr;
    if (!first || first->data(USER_ROLE).toBool())
        return;
    const QString name = first->data(NAME_ROLE).toString();
    const QString path = opened_path(pane, *first);
    const Location& location = shown.state().location;
    if (location.is_local()) {
        // Opened in place; only a failure has something to say.
        try {
            if (!open_with_default_application(LocalProvider(location.root())._full(path)))
                show_status(NO_APPLICATION_STATUS.arg(name), ui::StatusKind::failure);
        } catch (const UserError& error) {
            show_status(error.message(), ui::StatusKind::failure);
        }
        return;
    }
    if (active_cloud_open_worker_) {
        show_status(ALREADY_DOWNLOADING, ui::StatusKind::warning);
        return;
    }
    // A named connection's save-back offer comes in here; the built-in cloud
    // opens a preview without asking.
    auto* worker = new OpenCloudFileWorker(path, name, location, providers_, free_space_, this);
    open_workers_.append(worker);
    active_cloud_open_worker_ = worker;
    show_status(DOWNLOADING_STATUS.arg(name));
    const QString operation = DOWNLOADING_OPERATION.arg(name);
    begin_operation_progress(operation);
    // After the begin, which hides the button: Cancel is there for the whole download.
    set_operation_cancel_callback(guarded_cancel(worker));
    connect(worker, &OpenCloudFileWorker::bytes_progress, this,
            [this, worker, operation](qint64 done, qint64 total) {
                if (worker == active_cloud_open_worker_)
                    update_operation_bytes(operation, done, total);
            },
            Qt::QueuedConnection);
    connect(worker, &OpenCloudFileWorker::completed, this, &Wayfold::cloud_open_completed, Qt::QueuedConnection);
    connect(worker, &QThread::finished, this, &Wayfold::cloud_open_finished, Qt::QueuedConnection);
    worker->start();
}

void Wayfold::cloud_open_completed(bool ok, const QString& result)
{
    if (auto* worker = qobject_cast<OpenCloudFileWorker*>(sender()))
        cloud_open_done(worker, ok, result);
}

void Wayfold::cloud_open_finished()
{
    if (auto* worker = qobject_cast<OpenCloudFileWorker*>(sender())) {
        open_workers_.removeOne(worker);
        worker->deleteLater();
    }
}

void Wayfold::cloud_open_done(OpenCloudFileWorker* worker, bool ok, const QString& result)
{
    if (worker != active_cloud_open_worker_)
        return;
    active_cloud_open_worker_ = nullptr;
    finish_operation_progress(ok, ok ? DOWNLOAD_COMPLETE : DOWNLOAD_STOPPED);
    open_file_done(ok, result, worker->ended_cancelled());
}

void Wayfold::open_file_done(bool ok, const QString& result, bool cancelled)
{
    if (ok) {
        const QString name = result.section(u'/', -1);
        if (open_with_default_application(result))
            show_status(OPENED_STATUS.arg(name));
        else
            show_status(NO_APPLICATION_STATUS.arg(name), ui::StatusKind::failure);
    } else if (cancelled) {
        show_status(CANCELLED_STATUS, ui::StatusKind::warning);
    } else {
        // The line says it while the box is up.
        show_status(OPEN_FAILED_STATUS, ui::StatusKind::failure);
        prompts_->warning(OPEN_ERROR_TITLE, result);
    }
}

bool Wayfold::open_with_default_application(const QString& absolute_path)
{
    return open_url_(QUrl::fromLocalFile(absolute_path));
}

void Wayfold::retry_live_cloud()
{
    if (!shows_offline_backup(PaneId::Right))
        return;
    const QString path = pane(PaneId::Right).state().path;
    set_location(PaneId::Right, locations_.get(CLOUD_ID));
    pane(PaneId::Right).state().path = path;
    refresh_pane(PaneId::Right);
}

}  // namespace cvn
