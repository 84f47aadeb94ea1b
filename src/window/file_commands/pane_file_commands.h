// The file commands of a pane on the local disk or the built-in cloud:
// create a folder, rename one item, move the selection to the Trash, show a
// bucket's cloud Trash in the right pane, restore or permanently delete its
// entries, compress the selection to a ZIP and extract an archive beside
// itself. Creating a folder and every existence test run on the GUI thread;
// the rest run on jobs held here until their threads end. While a pane's job
// runs the pane takes no second one (its table is disabled, and its keys are
// refused); the other pane stays free, so each pane may run its own rename at
// the same time. GUI thread only.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "cvn/platform/free_space.h"
#include "cvn/ui/theme.h"
#include "window/panes/pane_rows.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QTableWidgetItem;

namespace cvn {

class ExplorerPane;
class Job;
class JobEnd;
class OperationProgressPanel;
class ProviderFactory;
class StorageProvider;

namespace ui {
class Prompts;
}

// What the commands tell and ask of the window they belong to.
struct PaneFileCommandsHooks {
    std::function<ExplorerPane&(PaneId pane)> pane;
    std::function<ui::Prompts&()> prompts;
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // Where the jobs report.
    std::function<OperationProgressPanel&()> panel;
    // Lists the pane's folder again after a command changed it.
    std::function<void(PaneId pane)> relist;
    // The relisted pane's listing shows `text` in place of its item count.
    std::function<void(PaneId pane, const QString& text, ui::StatusKind kind)> keep_outcome_shown;
    // The named-connection guard: true, with its text in the status line,
    // when the pane shows a named connection.
    std::function<bool(PaneId pane)> read_only_connection;
    // The window's provider of a location (provider_for_location).
    std::function<std::shared_ptr<StorageProvider>(const Location& location)> provider_for_location;
    // The built-in cloud drive's location.
    std::function<Location()> cloud_location;
    // Puts the right pane, as the active one, at `path` of the built-in cloud:
    // Studio hidden, search left without a new search, selectors refilled, listed.
    std::function<void(const QString& path)> show_in_right_pane;
    // Whether the window is going: a job's end then shows no box and lists nothing.
    std::function<bool()> closing;
};

class PaneFileCommands : public QObject {
    Q_OBJECT

public:
    // `free_space` answers the ZIP jobs' extractions, on their threads.
    PaneFileCommands(const ProviderFactory& providers, platform::FreeSpace free_space, PaneFileCommandsHooks hooks,
                     QObject* parent = nullptr);

    // Asks a name and creates the folder in `destination`, else in the
    // pane's folder (refused while it shows search results).
    void create_folder(PaneId pane, const std::optional<FolderSnapshot>& destination = std::nullopt);
    // Asks a new name for the table row `row` and renames it on a RenameWorker.
    void rename_item(PaneId pane, int row);
    // Asks, then moves the selected items to the Trash on a DeleteWorker.
    void delete_items(PaneId pane);
    // The Trash of the pane's bucket, or of the right pane's, in the right pane.
    void view_trash(PaneId pane);
    void open_cloud_trash_in_right_pane(const std::optional<QString>& bucket = std::nullopt);
    // Ask, then restore or permanently delete the selected Trash entries on a CloudTrashWorker.
    void restore_trash_items(PaneId pane);
    void permanently_delete_trash_items(PaneId pane);
    // Asks where (a save dialog on the local disk, a file name in the cloud)
    // and compresses the selection there on a ZipWorker.
    void compress_to_zip(PaneId pane);
    // Extracts the archive of the row whose first cell is `first` into a new
    // folder beside it, named after it without its last extension.
    void extract_zip(PaneId pane, const QTableWidgetItem* first);

    // The jobs' ends, run through connect_worker_signal.
    void rename_done(PaneId pane, bool ok, const QString& message);
    void delete_done(PaneId pane, bool ok, const QString& message);
    void cloud_trash_action_done(PaneId pane, bool ok, const QString& message);
    void zip_done(PaneId pane, bool ok, const QString& message);

    // A command the menu hides inside a bucket's Trash (extract, rename,
    // delete) reaching it by a key or a double-click: true, and the refusal in
    // the status line, when the pane or one of `paths` is inside a Trash.
    bool refuse_inside_trash(PaneId pane, const QStringList& paths = {});
    // Whether a job of the pane is running; a new command of the pane is then refused.
    bool busy(PaneId pane) const { return busy_[index(pane)]; }

    // Move-to-Trash and cloud-trash jobs, in the order they started, each
    // until its thread has ended.
    const QList<Job*>& delete_workers() const { return delete_workers_; }
    // Every rename job, of both panes, until its thread has ended.
    const QList<Job*>& rename_workers() const { return rename_workers_; }
    // The window's ZIP jobs, each until its thread has ended. They offer no
    // Cancel; only the window's shut-down stops them.
    const QList<Job*>& zip_workers() const { return zip_workers_; }
    // The pane's running rename job, or none.
    Job* rename_worker(PaneId pane) const;

private:
    static int index(PaneId pane) { return pane == PaneId::Left ? 0 : 1; }
    static bool shows_builtin_cloud(const ExplorerPane& pane);
    // The refusals every job command shares: a named connection, a running job of the pane.
    bool refused(PaneId pane);
    // The selection's full paths; none (its reason in the status line) when
    // a row cannot be acted on.
    std::optional<QStringList> selected_paths(PaneId pane);
    // The row's full provider path; none (said) when it cannot be acted on.
    std::optional<QString> item_path(PaneId pane, const PaneRow& row);
    // The pane at the built-in cloud drive's top level, outside search results.
    bool at_bucket_list(PaneId pane);
    // Keeps `job` in `holder` until its thread ends, disables the pane's
    // table and starts it.
    void start_job(PaneId pane, Job* job, QList<Job*>& holder);
    // The pane is free again, its table enabled and listed with `status` kept.
    void end_job(PaneId pane, const QString& status, ui::StatusKind kind);
    void start_cloud_trash(PaneId pane, bool restore);
    // Where a compress of the pane writes its archive: an absolute path on
    // the local disk, a provider path in the cloud; none when the user
    // cancelled or typed no valid name.
    std::optional<QString> zip_destination(PaneId pane, const QString& default_name);
    // Runs `operation` of the ZIP job on the pane's location, its provider
    // built by the window's factory on the job's thread.
    void start_zip_worker(PaneId pane, const QString& operation, const QStringList& paths,
                          const QString& destination);

    const ProviderFactory& providers_;
    const platform::FreeSpace free_space_;
    const PaneFileCommandsHooks hooks_;
    QList<Job*> delete_workers_;
    QList<Job*> rename_workers_;
    QList<Job*> zip_workers_;
    std::array<bool, 2> busy_{};
};

}  // namespace cvn
