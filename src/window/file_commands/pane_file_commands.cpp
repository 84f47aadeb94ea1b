// PaneFileCommands: the refusals all commands share, the jobs' holding, and
// creating and renaming. The Trash commands are in pane_file_commands_trash.cpp.
#include "window/file_commands/pane_file_commands.h"

#include "cvn/job.h"
#include "cvn/platform/time_text.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/builtin/cloud_trash_path.h"
#include "storage/storage_provider.h"
#include "transfers/transfer_item.h"
#include "transfers/transfer_sources.h"
#include "window/file_commands/rename_worker.h"
#include "window/panes/explorer_pane.h"

#include <QTableWidgetItem>

namespace cvn {
namespace {

const QString BUSY_REFUSAL = QStringLiteral("Wait for the current operation in this pane to finish.");
const QString INSIDE_TRASH_REFUSAL =
    QStringLiteral("Items in the Trash can only be restored or permanently deleted.");
const QString RENAME_ERROR = QStringLiteral("Rename Error");

// A typed name for a new or renamed item, trimmed; none for one that names
// no single item of the folder (empty, ".", "..", or with a separator).
std::optional<QString> item_name(const QString& typed)
{
    // Trimming comes first, so a name of blanks alone counts as empty and " notes " becomes
    // "notes". The backslash is refused along with "/", although provider paths are split at "/"
    // only.
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(u'\\'))
        return std::nullopt;
    return name;
}

}  // namespace

bool PaneFileCommands::shows_builtin_cloud(const ExplorerPane& pane)
{
    return pane.state().location.id() == QLatin1String(CLOUD_ID);
}

// The factory is kept by reference and must outlive this object; the hooks and the free-space
// function are moved in and owned here.
PaneFileCommands::PaneFileCommands(const ProviderFactory& providers, platform::FreeSpace free_space,
                                   PaneFileCommandsHooks hooks, QObject* parent)
    : QObject(parent), providers_(providers), free_space_(std::move(free_space)), hooks_(std::move(hooks))
{
}

// The read-only hook puts its own text in the status line, so that branch adds none. A true result
// means the user has been told, and the caller just returns.
bool PaneFileCommands::refused(PaneId pane)
{
    if (hooks_.read_only_connection(pane))
        return true;
    if (busy(pane)) {
        hooks_.show_status(BUSY_REFUSAL, ui::StatusKind::warning);
        return true;
    }
    return false;
}

// Search results are excluded because their rows can be items from inside buckets even while the
// pane's path is still the top level.
bool PaneFileCommands::at_bucket_list(PaneId pane)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    return shows_builtin_cloud(shown) && trimmed_provider_path(shown.state().path).isEmpty()
        && !shown.shows_search_results();
}

// Both the pane's folder and the given paths are tested: a search started outside the Trash can
// list items that lie inside it. The status text is shown once, however many paths match.
bool PaneFileCommands::refuse_inside_trash(PaneId pane, const QStringList& paths)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    if (!shows_builtin_cloud(shown))
        return false;
    bool inside = in_cloud_trash(shown.state().path);
    for (const QString& path : paths)
        inside = inside || in_cloud_trash(path);
    if (inside)
        hooks_.show_status(INSIDE_TRASH_REFUSAL, ui::StatusKind::warning);
    return inside;
}

// The path depends on what the pane shows: result_item_path is told whether the row is a search
// result or an entry of the listed folder. An exception from it becomes a status line warning, so
// callers need only test for none.
std::optional<QString> PaneFileCommands::item_path(PaneId pane, const PaneRow& row)
{
    if (row.name_not_text) {
        hooks_.show_status(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(row.name), ui::StatusKind::warning);
        return std::nullopt;
    }
    const ExplorerPane& shown = hooks_.pane(pane);
    TransferItem item;
    item.name = row.name;
    item.is_dir = row.is_dir;
    item.path = row.path;
    try {
        return result_item_path(shown.state().path, item, shown.shows_search_results());
    } catch (const std::exception& error) {
        hooks_.show_status(QString::fromUtf8(error.what()), ui::StatusKind::warning);
        return std::nullopt;
    }
}

// One unusable row refuses the whole selection, so a job never runs on part of what the user
// picked. An empty selection gives an empty list, not none; callers that need rows must test for
// that themselves.
std::optional<QStringList> PaneFileCommands::selected_paths(PaneId pane)
{
    QStringList paths;
    for (const PaneRow& row : hooks_.pane(pane).selected_rows()) {
        const std::optional<QString> path = item_path(pane, row);
        if (!path)
            return std::nullopt;
        paths.append(*path);
    }
    return paths;
}

// The busy flag and the disabled table are set before the thread starts, so the job's end cannot
// come first and be overwritten. `holder` must be one of this object's own lists, since the lambda
// keeps a reference to it until the thread finishes.
void PaneFileCommands::start_job(PaneId pane, Job* job, QList<Job*>& holder)
{
    holder.append(job);
    busy_[index(pane)] = true;
    hooks_.pane(pane).table()->setEnabled(false);
    // Queued with this object as context, so the list is changed on this object's thread and not
    // on the ending one. The job leaves the list before its deletion is scheduled, so the list
    // never holds a deleted job.
    connect(job, &QThread::finished, this, [&holder, job] {
        holder.removeOne(job);
        job->deleteLater();
    }, Qt::QueuedConnection);
    job->start();
}

// Frees the pane whether the job succeeded or failed, and relists it because a failed job may have
// changed some items already. The outcome is set after the relisting, which it has to outlast. An
// empty status leaves the status line alone.
void PaneFileCommands::end_job(PaneId pane, const QString& status, ui::StatusKind kind)
{
    busy_[index(pane)] = false;
    hooks_.pane(pane).table()->setEnabled(true);
    hooks_.relist(pane);
    if (status.isEmpty())
        return;
    hooks_.show_status(status, kind);
    hooks_.keep_outcome_shown(pane, status, kind);
}

Job* PaneFileCommands::rename_worker(PaneId pane) const
{
    // A finished job can stay in the list until its queued removal runs, hence the isFinished
    // test. The search goes from the newest job back.
    for (auto job = rename_workers_.crbegin(); job != rename_workers_.crend(); ++job) {
        const auto* rename = qobject_cast<RenameWorker*>(*job);
        if (rename && rename->pane() == pane && !rename->isFinished())
            return *job;
    }
    return nullptr;
}

void PaneFileCommands::create_folder(PaneId pane, const std::optional<FolderSnapshot>& destination)
{
    if (hooks_.read_only_connection(pane))
        return;
    const ExplorerPane& shown = hooks_.pane(pane);
    // Held as a value from before the prompt, so the folder that was checked is the one the new
    // folder is created in.
    const FolderSnapshot folder = destination.value_or(shown.snapshot());
    if (folder.location().id() == QLatin1String(CLOUD_ID) && trimmed_provider_path(folder.path()).isEmpty()) {
        hooks_.show_status(QStringLiteral("Open a cloud bucket before creating a folder"), ui::StatusKind::warning);
        return;
    }
    // Only the pane's own folder is in doubt during a search; a destination given by the caller is
    // used as it is.
    if (!destination && shown.shows_search_results()) {
        hooks_.show_status(QStringLiteral("Clear search or open a folder before creating a folder"),
                           ui::StatusKind::warning);
        return;
    }
    const std::optional<QString> typed = hooks_.prompts().get_text(QStringLiteral("Create Folder"),
                                                                   QStringLiteral("Folder name:"));
    // A cancelled prompt and an unusable name both end here without a message.
    const std::optional<QString> name = typed ? item_name(*typed) : std::nullopt;
    if (!name)
        return;
    const QString duplicate = QStringLiteral("A file or folder named '%1' already exists.").arg(*name);
    // Covers getting the provider, the existence test and the creation, so a failure in any of
    // them shows a box and skips the relisting.
    try {
        const std::shared_ptr<StorageProvider> provider = hooks_.provider_for_location(folder.location());
        const QString path = join_provider_path({folder.path(), *name});
        // create_folder answers false for a name taken meanwhile.
        if (provider->exists(path)
            || !provider->create_folder(path, platform::time_text_now(), {}, false)) {
            hooks_.prompts().warning(QStringLiteral("Duplicate Folder"), duplicate);
            return;
        }
    } catch (const std::exception& error) {
        hooks_.prompts().warning(QStringLiteral("Create Folder Error"), QString::fromUtf8(error.what()));
        return;
    }
    hooks_.relist(pane);
}

void PaneFileCommands::rename_item(PaneId pane, int row)
{
    if (refused(pane))
        return;
    const ExplorerPane& shown = hooks_.pane(pane);
    if (at_bucket_list(pane)) {
        hooks_.show_status(QStringLiteral("Bucket names are managed in Backblaze"), ui::StatusKind::warning);
        return;
    }
    // A row outside the table, such as -1 for no current row, gives a null item, then an empty
    // name, and the command ends quietly.
    const QTableWidgetItem* first =
        row >= 0 && row < shown.table()->rowCount() ? shown.table()->item(row, NAME_COLUMN) : nullptr;
    const QString old_name = first ? first->data(NAME_ROLE).toString() : QString();
    if (old_name.isEmpty())
        return;
    const std::optional<QString> source = item_path(pane, ExplorerPane::row_record(*first));
    // A renamed Trash entry would no longer restore where it came from.
    if (!source || refuse_inside_trash(pane, {*source}))
        return;

    const std::optional<QString> typed = hooks_.prompts().get_text(
        QStringLiteral("Rename"), QStringLiteral("New name for '%1':").arg(old_name), old_name);
    const std::optional<QString> new_name = typed ? item_name(*typed) : std::nullopt;
    // An unchanged name stops here; otherwise the existence test below would find the item itself
    // and report a duplicate.
    if (!new_name || *new_name == old_name)
        return;

    // The source's own folder: a search result stays where it is.
    const QString target = join_provider_path({source->section(u'/', 0, -2), *new_name});
    // With source "photos/2024/a.jpg" and new name "b.jpg", the section call drops the last part
    // and the target becomes "photos/2024/b.jpg".
    const Location location = shown.state().location;
    std::shared_ptr<StorageProvider> provider;
    try {
        provider = hooks_.provider_for_location(location);
        // This early test gives the user a clear message before a job is started. It runs on the
        // calling thread, so the pane is not yet marked busy.
        if (provider->exists(target)) {
            hooks_.prompts().warning(QStringLiteral("Duplicate Name"), QStringLiteral("'%1' already exists.").arg(*new_name));
            return;
        }
    } catch (const std::exception& error) {
        hooks_.prompts().warning(RENAME_ERROR, QString::fromUtf8(error.what()));
        return;
    }

    // The provider that made the existence test is handed on to the job, so both work on the same
    // location.
    auto* worker = new RenameWorker(pane, std::move(provider), *source, target, this);
    // Connected before start_job, so even a job that ends at once is reported.
    connect_worker_signal(worker, &Job::ended, this, [this, pane](const JobEnd& end) {
        rename_done(pane, end.succeeded(), end.succeeded() ? QString::fromLatin1(RenameWorker::DONE_MESSAGE)
                                                           : end.message());
    });
    start_job(pane, worker, rename_workers_);
}

// The empty status makes end_job relist without an outcome text. A failure is told in a box only,
// after the pane is free again, and not while the window is closing.
void PaneFileCommands::rename_done(PaneId pane, bool ok, const QString& message)
{
    end_job(pane, {}, ui::StatusKind::success);
    if (!ok && !hooks_.closing())
        hooks_.prompts().warning(RENAME_ERROR, message);
}

}  // namespace cvn
