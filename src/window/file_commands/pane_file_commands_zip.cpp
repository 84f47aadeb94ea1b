// PaneFileCommands: compressing the selection to a ZIP and extracting an
// archive beside itself, on the window's ZIP jobs.
#include "window/file_commands/pane_file_commands.h"

#include "cvn/job.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/builtin/cloud_trash_path.h"
#include "storage/provider_factory.h"
#include "storage/zip/zip_tools.h"
#include "window/file_commands/zip_save_folder.h"
#include "window/panes/explorer_pane.h"
#include "window/progress/operation_progress_panel.h"

namespace cvn {
namespace {

// The first two serve as box title and as the status and panel text of a failed job; the detailed
// reason goes only into the box that zip_done opens.
const QString ZIP_ERROR = QStringLiteral("ZIP Error");
const QString ZIP_FAILED = QStringLiteral("ZIP operation failed");
const QString ZIP_SUFFIX = QStringLiteral(".zip");

// Appends the suffix unless the name has it in either case: "Photos.ZIP" stays as it is, "Photos"
// becomes "Photos.zip" and "data.tar" becomes "data.tar.zip".
QString with_zip_suffix(const QString& name)
{
    return name.endsWith(ZIP_SUFFIX, Qt::CaseInsensitive) ? name : name + ZIP_SUFFIX;
}

}  // namespace

// Every check that can stop the command runs before zip_destination, so the user is not asked for
// a name and then refused.
void PaneFileCommands::compress_to_zip(PaneId pane)
{
    if (refused(pane))
        return;
    const ExplorerPane& shown = hooks_.pane(pane);
    const QList<PaneRow> rows = shown.selected_rows();
    if (rows.isEmpty()) {
        hooks_.show_status(QStringLiteral("Select one or more files or folders to compress"),
                           ui::StatusKind::warning);
        return;
    }
    const std::optional<QStringList> sources = selected_paths(pane);
    if (!sources)
        return;
    // The shown folder and each selected path are tested separately: a cloud archive is written
    // into the shown folder, while the paths decide what is read. Panes that do not show the
    // built-in cloud pass both tests.
    bool inside_trash = shows_builtin_cloud(shown) && in_cloud_trash(shown.state().path);
    for (const QString& source : *sources)
        inside_trash = inside_trash || (shows_builtin_cloud(shown) && in_cloud_trash(source));
    if (inside_trash) {
        hooks_.show_status(QStringLiteral("Open the containing folder before creating a ZIP"),
                           ui::StatusKind::warning);
        return;
    }
    // A single row keeps its own extension in the proposal, so "notes.txt" gives "notes.txt.zip";
    // several rows share one fixed name.
    const QString default_name =
        rows.size() == 1 ? rows.front().name + ZIP_SUFFIX : QStringLiteral("Compressed items.zip");
    if (const std::optional<QString> destination = zip_destination(pane, default_name))
        start_zip_worker(pane, QStringLiteral("compress"), *sources, *destination);
}

// The result has two forms. A local pane gives the file path chosen in the dialog, which need not
// lie in the shown folder; other panes give a provider path inside the shown folder. Nothing is
// returned when the user cancels or the name is refused, and then no job starts.
std::optional<QString> PaneFileCommands::zip_destination(PaneId pane, const QString& default_name)
{
    const PaneState& state = hooks_.pane(pane).state();
    if (state.location.is_local()) {
        const QString folder = zip_save_folder(state.location, state.path);
        const std::optional<QString> chosen = hooks_.prompts().get_save_file_name(
            QStringLiteral("Save compressed ZIP"), folder + u'/' + default_name, QStringLiteral("ZIP files (*.zip)"),
            false);
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        return with_zip_suffix(*chosen);
    }
    const std::optional<QString> typed =
        hooks_.prompts().get_text(QStringLiteral("Compress to ZIP"), QStringLiteral("ZIP filename:"), default_name);
    if (!typed)
        return std::nullopt;
    const QString name = typed->trimmed();
    // The name is tested after trimming, so one made of blanks counts as empty. Separators are
    // refused because "a/b" would put the archive in another folder than the one shown.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
        hooks_.prompts().warning(ZIP_ERROR, QStringLiteral("Enter a valid ZIP filename."));
        return std::nullopt;
    }
    return join_provider_path({state.path, with_zip_suffix(name)});
}

void PaneFileCommands::extract_zip(PaneId pane, const QTableWidgetItem* first)
{
    // `first` is tested here because the next step dereferences it.
    if (refused(pane) || !first)
        return;
    const std::optional<QString> archive = item_path(pane, ExplorerPane::row_record(*first));
    // The menu offers no extract inside a bucket's Trash; a double-click must not either.
    if (!archive || refuse_inside_trash(pane, {*archive}))
        return;
    const QString name = archive->section(u'/', -1);
    // Only the last extension goes: "backup.tar.zip" unpacks into "backup.tar". A dot at position
    // 0 does not count, since ".zip" would otherwise leave an empty folder name.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString folder = dot > 0 ? name.left(dot) : name;
    // For "docs/a/photos.zip" the parent is "docs/a" and the destination "docs/a/photos"; an
    // archive at the top level has an empty parent.
    start_zip_worker(pane, QStringLiteral("extract"), {*archive},
                     join_provider_path({archive->section(u'/', 0, -2), folder}));
}

// Shared by both commands: describes the job, connects its signals, shows the first progress and
// starts it last, so the handlers and the panel are ready before the job can report.
void PaneFileCommands::start_zip_worker(PaneId pane, const QString& operation, const QStringList& paths,
                                        const QString& destination)
{
    // A copy, because the pane may show another location while the job is still running.
    const Location location = hooks_.pane(pane).state().location;
    ZipJob job;
    job.operation = operation;
    job.provider_type = location.backend();
    job.local_root = location.is_local() ? location.root() : QString();
    job.paths = paths;
    job.destination = destination;
    // The factory owns copies of `providers_` and the location, so it depends on neither the pane
    // nor this object when it is called.
    job.provider_factory = [providers = providers_, location] { return providers.create(location); };
    job.free_space = free_space_;

    auto* worker = new ZipWorker(std::move(job), this);
    connect_worker_signal(worker, &ZipWorker::progress, this, [this](int percent, const QString& name) {
        // The percentage must be filled in first: each arg() replaces the lowest marker left, so
        // 40 takes %1 and the name takes %2.
        hooks_.show_status(QStringLiteral("ZIP operation %1% — %2").arg(percent).arg(name), ui::StatusKind::success);
        hooks_.panel().update_operation_progress(QStringLiteral("ZIP: ") + name, percent);
    });
    connect_worker_signal(worker, &Job::ended, this, [this, pane, worker](const JobEnd& end) {
        zip_done(pane, end.succeeded(), end.succeeded() ? worker->success_message() : end.message());
    });
    hooks_.show_status(QStringLiteral("Preparing ZIP operation…"), ui::StatusKind::success);
    // No Cancel: a ZIP job of the window runs to its end, or until the window goes.
    hooks_.panel().begin_operation_progress(QStringLiteral("Preparing ZIP operation"));
    start_job(pane, worker, zip_workers_);
}

void PaneFileCommands::zip_done(PaneId pane, bool ok, const QString& message)
{
    // The panel and the job are settled before any box opens. While the window closes, the box is
    // left out.
    hooks_.panel().finish_operation_progress(ok, ok ? QStringLiteral("ZIP complete") : ZIP_FAILED);
    end_job(pane, ok ? message : ZIP_FAILED, ok ? ui::StatusKind::success : ui::StatusKind::failure);
    if (!ok && !hooks_.closing())
        hooks_.prompts().warning(ZIP_ERROR, message);
}

}  // namespace cvn
