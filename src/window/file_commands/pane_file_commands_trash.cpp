// PaneFileCommands: moving to the Trash, and a bucket's cloud Trash with its
// restore and permanent delete.
#include "window/file_commands/pane_file_commands.h"

#include "cvn/job.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "storage/builtin/cloud_provider.h"
#include "storage/builtin/cloud_trash_path.h"
#include "storage/provider_factory.h"
#include "window/file_commands/cloud_trash_worker.h"
#include "window/file_commands/delete_worker.h"
#include "window/panes/explorer_pane.h"
#include "window/progress/operation_progress_panel.h"

namespace cvn {
namespace {

// The short text for the panel and the status line; the error's own message goes to the warning
// box.
const QString TRASH_FAILED = QStringLiteral("Trash operation failed");
const QString TRASH_ERROR = QStringLiteral("Trash Error");
const QString MOVING_TO_TRASH = QStringLiteral("Moving to Trash");

// Builds the question, a blank line, one bullet per row, another blank line and the recovery note.
// Two selected rows therefore give six lines. Every row is listed, with no upper limit.
QString trash_question(const QList<PaneRow>& rows)
{
    QStringList lines{QStringLiteral("Move the selected item(s) to Trash?"), QString()};
    for (const PaneRow& row : rows)
        lines.append(QStringLiteral("• ") + row.name);
    lines += {QString(), QStringLiteral("Folders and everything inside them can be recovered from the application "
                                        "trash storage.")};
    return lines.join(u'\n');
}

}  // namespace

void PaneFileCommands::delete_items(PaneId pane)
{
    if (refused(pane))
        return;
    // Tested before the selection is read, because the rows at this level are buckets and not
    // items that can go to the Trash.
    if (at_bucket_list(pane)) {
        hooks_.show_status(QStringLiteral("Buckets cannot be deleted from the cloud pane"), ui::StatusKind::warning);
        return;
    }
    const ExplorerPane& shown = hooks_.pane(pane);
    // The rows supply the names shown in the question, while the full paths built from them below
    // go to the job.
    const QList<PaneRow> rows = shown.selected_rows();
    if (rows.isEmpty())
        return;
    // An entry trashed again would land in a stamp folder inside the Trash.
    const std::optional<QStringList> paths = selected_paths(pane);
    if (!paths || refuse_inside_trash(pane, *paths))
        return;
    // No is passed as the default answer, and anything but Yes leaves the items alone.
    if (hooks_.prompts().question(QStringLiteral("Move to Trash"), trash_question(rows), ui::Answer::No)
        != ui::Answer::Yes)
        return;

    // The worker stores its own copies of the location, paths and factory, so it does not read the
    // pane's state from its thread.
    auto* worker = new DeleteWorker(pane, shown.state().location, *paths, providers_, this);
    connect_worker_signal(worker, &DeleteWorker::progress, this, [this](int percent, const QString& name) {
        hooks_.panel().update_operation_progress(MOVING_TO_TRASH + QStringLiteral(": ") + name, percent);
    });
    connect_worker_signal(worker, &Job::ended, this, [this, pane](const JobEnd& end) {
        delete_done(pane, end.succeeded(), end.succeeded() ? QString::fromLatin1(DeleteWorker::DONE_MESSAGE)
                                                           : end.message());
    });
    hooks_.show_status(QStringLiteral("Moving item(s) to Trash…"), ui::StatusKind::success);
    // The panel is opened before the job starts, so no progress report can reach it ahead of its
    // beginning.
    hooks_.panel().begin_operation_progress(MOVING_TO_TRASH);
    start_job(pane, worker, delete_workers_);
}

// The panel is finished first, then the pane is freed and relisted, and only then does the box
// with the error's message appear. The relisting matters after a failure too: with three paths and
// an error on the third, the first two have already left the folder.
void PaneFileCommands::delete_done(PaneId pane, bool ok, const QString& message)
{
    const QString outcome = ok ? QString::fromLatin1(DeleteWorker::DONE_MESSAGE) : TRASH_FAILED;
    hooks_.panel().finish_operation_progress(ok, outcome);
    end_job(pane, outcome, ok ? ui::StatusKind::success : ui::StatusKind::failure);
    if (!ok && !hooks_.closing())
        hooks_.prompts().warning(TRASH_ERROR, message);
}

// A pane on the built-in cloud passes on its own bucket. A pane elsewhere passes none, which
// leaves the choice to the right pane.
void PaneFileCommands::view_trash(PaneId pane)
{
    if (hooks_.read_only_connection(pane))
        return;
    const ExplorerPane& shown = hooks_.pane(pane);
    std::optional<QString> bucket;
    if (shown.state().location.id() == QLatin1String(CLOUD_ID))
        bucket = cloud_bucket(shown.state().path);
    open_cloud_trash_in_right_pane(bucket);
}

void PaneFileCommands::open_cloud_trash_in_right_pane(const std::optional<QString>& bucket)
{
    // No bucket and an empty one are treated alike, so a cloud pane that names no bucket also
    // falls back to the right pane's. If that gives none either, the command ends with a warning
    // and the right pane stays as it was.
    QString chosen = bucket.value_or(QString());
    const PaneState& right = hooks_.pane(PaneId::Right).state();
    if (chosen.isEmpty() && right.location.id() == QLatin1String(CLOUD_ID))
        chosen = cloud_bucket(right.path);
    if (chosen.isEmpty()) {
        hooks_.show_status(QStringLiteral("Open a cloud bucket before viewing its Trash"), ui::StatusKind::warning);
        return;
    }
    // The bucket is the first part of the path: for "photos" the right pane opens the Trash folder
    // directly under "photos".
    hooks_.show_in_right_pane(chosen + u'/' + QLatin1String(CLOUD_TRASH_FOLDER));
}

void PaneFileCommands::restore_trash_items(PaneId pane)
{
    start_cloud_trash(pane, true);
}

void PaneFileCommands::permanently_delete_trash_items(PaneId pane)
{
    start_cloud_trash(pane, false);
}

// Both Trash commands share this path, and `restore` picks the question, the operation and the
// texts. The order is refusals, selection, question, then job, so the user is not asked about
// something that cannot run.
void PaneFileCommands::start_cloud_trash(PaneId pane, bool restore)
{
    if (refused(pane))
        return;
    const ExplorerPane& shown = hooks_.pane(pane);
    const PaneState& state = shown.state();
    // Only a bucket's Trash holds such entries; the menu offers these nowhere else.
    if (state.location.id() != QLatin1String(CLOUD_ID) || !in_cloud_trash(state.path))
        return;
    QStringList paths;
    for (const PaneRow& row : shown.selected_rows())
        paths.append(join_provider_path({state.path, row.name}));
    if (paths.isEmpty())
        return;
    // The default answer follows the risk: Yes for a restore, No for a deletion that cannot be
    // undone.
    const ui::Answer answer =
        restore ? hooks_.prompts().question(QStringLiteral("Restore from Trash"),
                                            QStringLiteral("Restore the selected item(s) to their original location?"),
                                            ui::Answer::Yes)
                : hooks_.prompts().question(QStringLiteral("Permanently Delete"),
                                            QStringLiteral("Permanently delete the selected item(s)?\n\n"
                                                           "This action cannot be undone."),
                                            ui::Answer::No);
    if (answer != ui::Answer::Yes)
        return;

    auto* worker = new CloudTrashWorker(
        pane, hooks_.cloud_location(), paths,
        restore ? CloudTrashOperation::restore : CloudTrashOperation::permanently_delete, providers_, this);
    // The success text is taken from the worker now and stored in the lambda, so the handler does
    // not need the worker when the job ends.
    connect_worker_signal(worker, &Job::ended, this, [this, pane, done = worker->done_message()](const JobEnd& end) {
        cloud_trash_action_done(pane, end.succeeded(), end.succeeded() ? done : end.message());
    });
    hooks_.show_status(restore ? QStringLiteral("Restoring from Trash…") : QStringLiteral("Permanently deleting…"),
                       ui::StatusKind::success);
    hooks_.panel().begin_operation_progress(restore ? QStringLiteral("Restoring from Trash")
                                                    : QStringLiteral("Deleting from Trash"));
    // Held in the same list as the move-to-Trash jobs, so whoever waits on delete_workers() covers
    // both kinds.
    start_job(pane, worker, delete_workers_);
}

// `message` has two roles: on success it is the worker's done text and goes to the status line, on
// failure it is the error and goes to the box, while the status line gets the short failure text.
// The pane is relisted either way, since entries handled before a failure are already gone from
// the Trash.
void PaneFileCommands::cloud_trash_action_done(PaneId pane, bool ok, const QString& message)
{
    hooks_.panel().finish_operation_progress(ok, ok ? QStringLiteral("Trash operation complete") : TRASH_FAILED);
    end_job(pane, ok ? message : TRASH_FAILED, ok ? ui::StatusKind::success : ui::StatusKind::failure);
    if (!ok && !hooks_.closing())
        hooks_.prompts().warning(TRASH_ERROR, message);
}

}  // namespace cvn
