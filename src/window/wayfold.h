// The main window: two panes ("left" and "right") over the registered
// locations. Each listing runs on a ListingWorker of its own; its result is
// applied only while it is still the pane's current request, so the panes never
// show a folder the user has already left. GUI thread only.
#pragma once

#include "cvn/cloud/account_settings.h"
#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "cvn/platform/auto_launch.h"
#include "cvn/preferences.h"
#include "cvn/ui/pane_table_host.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/studio_output_host.h"
#include "cvn/ui/theme.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/object_client_settings.h"
#include "storage/discovery/abstract_discovery_service.h"
#include "storage/discovery/bounded_folder_check.h"
#include "storage/provider_factory.h"
#include "transfers/transfer_job.h"
#include "window/connections/connection_dialog_host.h"
#include "window/connections/named_connections.h"
#include "window/drop/pane_drag_drop.h"
#include "window/drop/studio_drop.h"
#include "window/locations/location_dialogs.h"
#include "window/locations/locations_dialog.h"
#include "window/locations/pane_restore.h"
#include "window/open/open_cloud_file_worker.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_worker.h"
#include "window/panes/pane_menu.h"
#include "window/progress/operation_progress_panel.h"
#include "window/queue/transfer_queue.h"
#include "window/queue/window_clipboard.h"
#include "window/shutdown/background_jobs.h"
#include "window/shutdown/shutdown_sequence.h"
#include "window/studio_host/named_connection_access.h"
#include "window/studio_host/studio_downloads.h"
#include "window/studio_host/studio_drop_target.h"
#include "window/studio_host/studio_panel.h"
#include "window/studio_host/studio_welcome_page.h"
#include "window/wayfold_ui.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>

class QCloseEvent;
class QDrag;
class QKeyEvent;
class QMimeData;
class QTableWidgetItem;
class QUrl;

namespace cvn {

class AutoLaunchSwitch;
class CloudConnectionDialog;
class ConnectionWorker;
class FileTypeLabels;
class ListingRows;
class UserActivityWatch;
class StorageProvider;
class TransferWorker;

namespace ui {
class FileTypeCells;
struct SavedLocationOption;
}

// How long a listing runs before the window says it is still waiting.
inline constexpr std::chrono::milliseconds SLOW_LISTING_NOTICE{8000};
// How long a click that tests a folder (saving or opening a saved one) waits
// for it: well under the second a user waits for an answer, far above what
// a working disk or network mount takes.
inline constexpr std::chrono::milliseconds FOLDER_CHECK_DEADLINE{700};
// The first discovery run waits this long after the window is built.
inline constexpr std::chrono::milliseconds DISCOVERY_START_DELAY{250};

// Builds the Studio of one kind embedded, with `parent` (the window) as its
// parent and the files that the Studios taking files at construction get.
using StudioFactory = std::function<std::unique_ptr<StudioPanel>(QWidget* parent, const QStringList& files)>;

// What the window is built on. Every member left empty gets the program's own.
struct WayfoldServices {
    // The built-in account, as read at start.
    cloud::AccountSettings account = cloud::account_settings();
    // Builds the providers of listings and transfers on their worker
    // threads; empty: ProviderFactory::builtin(account, the connection store).
    ProviderFactory::Builder listing_provider;
    // The window's one shared provider of the built-in cloud; empty: the
    // account's all-buckets provider.
    std::shared_ptr<StorageProvider> cloud_provider;
    // How the connection store seals secrets and reaches its servers; empty:
    // the user's own sealing and the system's trust store.
    Protector connection_protector;
    ObjectClientOptions connection_client_options;
    // Discovery of sync folders and drives; empty: a DiscoveryService on this
    // system. Its first run starts DISCOVERY_START_DELAY after construction.
    std::unique_ptr<AbstractDiscoveryService> discovery;
    // Whether a folder exists, for the checks the window makes on its own
    // thread at start (the restored folders, the offline backup); each gives
    // up after START_FOLDER_TEST_DEADLINE. Empty: is_existing_folder.
    FolderTest start_folder_test;
    // Empty: a build that cannot start at login.
    std::unique_ptr<platform::AutoLaunchBackend> auto_launch;
    // Empty: Preferences::default_path().
    std::optional<QString> preferences_path;
    // Starts `program` with `arguments` as a process of its own that outlives
    // this one; false when it could not be started. Empty: QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& arguments)> launch_detached;
    // The program's command line, its own name first. Empty: QCoreApplication::arguments().
    std::optional<QStringList> command_line;
    // The save-back service's stop (its poll ends, a running upload is
    // cancelled and waited for); the window calls it when it goes. Empty
    // until that service is built.
    std::function<void()> stop_save_back;
    // Every box the window opens. Empty: message boxes over the window.
    std::unique_ptr<ui::Prompts> prompts;
    std::chrono::milliseconds slow_listing_notice = SLOW_LISTING_NOTICE;
    // Runs a pane drag to its end. Empty: QDrag::exec, Copy and Move allowed,
    // Copy the default.
    std::function<void(QDrag& drag)> run_drag;
    // Opens a local file's URL with the user's default application; false
    // when nothing could. Empty: QDesktopServices::openUrl.
    std::function<bool(const QUrl& url)> open_url;
    // The bytes free on the drive of a folder, -1 when unknown; called on
    // worker threads. Empty: QStorageInfo.
    std::function<qint64(const QString& folder)> free_space;
    // The artwork of the title bar, tool group and launchers; not owned, it
    // outlives the window. Empty: the shipped artwork.
    ui::BrandingArtwork* branding = nullptr;
    // The Studios, by kind word ("convert", "image", "edit", "zip", "calc");
    // the launcher of a kind without one stays disabled.
    QMap<QString, StudioFactory> studios;
    // Whether a folder exists, for the checks a click makes (saving the
    // folder a pane shows, opening a saved one); each gives up after
    // FOLDER_CHECK_DEADLINE. Empty: is_existing_folder.
    std::function<bool(const QString& folder)> folder_test;
};

class Wayfold : public WayfoldUI,
                public ui::PaneTableHost,
                public StudioDropHost,
                public ui::StudioOutputHost,
                public ConnectionDialogHost,
                public LocationsHost {
    Q_OBJECT

public:
    // Builds the window hidden and starts listing both panes.
    explicit Wayfold(WayfoldServices services = {}, QWidget* parent = nullptr);
    // Waits for every background job still running.
    ~Wayfold() override;

    // --- Locations and providers -------------------------------------------

    // provider_for_location of the pane's location.
    std::shared_ptr<StorageProvider> provider(PaneId pane);
    // providers.shared(location): a new LocalProvider on a local location's
    // root; the one shared provider for the built-in cloud; a new provider
    // of a named connection from the store (a ConnectionError when it is
    // disconnected or its secrets cannot be read).
    std::shared_ptr<StorageProvider> provider_for_location(const Location& location);
    // The location's root for a local pane, else the local drive's root.
    QString local_root(PaneId pane) const;
    FolderSnapshot snapshot(PaneId pane) const;
    ui::DraggableTableWidget* table(PaneId pane) const;
    ExplorerPane& pane(PaneId pane);
    const ExplorerPane& pane(PaneId pane) const;
    // The pane that keyboard commands address.
    PaneId active_pane() const { return active_pane_; }

    // Puts the pane at the root of `location` without listing it: registers the
    // location, takes a new request id (so a running listing is dropped) and
    // forgets search and saved-folder state. Throws ValueError "Only the
    // existing Halvorn location is supported" for a cloud location other than
    // the registered built-in one or a named connection.
    void set_location(PaneId pane, const Location& location);

    // --- Listing ------------------------------------------------------------

    void refresh_all();
    // The pane's Refresh button.
    void refresh_or_search(PaneId pane);
    // Empties the pane, shows "Loading …" and lists its folder on a new worker.
    void refresh_pane(PaneId pane);
    // The worker's result; dropped unless `request_id` and `path` are still the
    // pane's current ones.
    void listing_done(PaneId pane, const QString& path, qint64 request_id, bool ok,
                      const QVariant& result);
    // A page of a listing read in steps, and times learnt later for its rows:
    // shown while the listing goes on, under the same rule as its result.
    void listing_rows_arrived(PaneId pane, const QString& path, qint64 request_id, const QList<ProviderItem>& rows);
    void listing_times_arrived(PaneId pane, const QString& path, qint64 request_id, const QList<RowTimes>& times);
    // The folder as the status line names it: "/" + path on a cloud pane; the
    // root without trailing "/" followed by "/" and the path on a local pane.
    QString display_folder_path(PaneId pane, const std::optional<QString>& relative = std::nullopt) const;
    void add_row(ui::DraggableTableWidget* table, const ProviderItem& item);
    // Whether everything the pane's listing delivered is in its table.
    bool listing_rows_applied(PaneId pane) const;
    // "-" for 0; else one decimal and the largest unit of B, KB, MB, GB below
    // 1024, TB beyond ("1023.0 B", "1.0 KB", "1024.0 KB" for 1048575).
    static QString format_size(qint64 bytes);
    // Leaves search mode, or goes one folder up; nothing at the root.
    void navigate_up(PaneId pane);
    // One record per selected row, in row order.
    QList<PaneRow> selected_items(PaneId pane) const;
    // The non-empty parts, "\" turned into "/" and outer "/" removed, joined
    // with "/".
    static QString _join(const QStringList& parts);

    // --- Opening items --------------------------------------------------------

    // A double-click on a row: a folder is entered, a ZIP archive extracted
    // (not on a named connection), any other file opened.
    void open_item(PaneId pane, QTableWidgetItem* item);
    // A local file opens in place with the default application; a cloud file
    // is downloaded into its preview copy first, which then opens. One cloud
    // open runs at a time.
    void open_file(PaneId pane, QTableWidgetItem* item);
    void extract_zip(PaneId pane, const QString& path);
    // "Retry live cloud": from the offline backup back to the built-in cloud
    // at the same folder.
    void retry_live_cloud();
    // Every cloud download still running, until its thread has finished.
    const QList<OpenCloudFileWorker*>& open_workers() const { return open_workers_; }
    // The open whose result the window waits for.
    OpenCloudFileWorker* active_cloud_open_worker() const { return active_cloud_open_worker_; }

    // --- Selectors, switching, active pane ---------------------------------

    void bind_events();
    // The Dark Mode switch: the theme follows `dark` at once and the choice is
    // stored; a failed save leaves the theme applied and says nothing.
    void toggle_dark_mode(bool dark);
    // Refills both selectors from the window's state; never switches a pane.
    void _sync_selectors();
    // A location (or "saved:" id) chosen by the user for the pane.
    void switch_location(PaneId pane, const QString& location_id);
    void set_active_pane(PaneId pane);
    // Puts the pane's folder on the clipboard as text.
    void copy_path(PaneId pane);

    // --- User-added, backup and saved locations -----------------------------

    // Every registered location but saved and removed ones: plain local ones,
    // then provider-exposed local ones, then cloud ones; "local" first in its
    // group, then by case-folded label.
    QList<Location> ordered_locations() const;
    QList<ui::SavedLocationOption> saved_location_options() const;

    // The changes below either raise a UserError whose text is the message
    // (and then have changed neither the preferences nor the registry) or
    // save the preferences, refresh the selectors and the dialogs.

    // A folder the user adds: `path` expanded (%NAME%, "~") and checked as
    // discovery does, `name` trimmed; at most MAX_MANUAL_LOCATIONS.
    Location add_manual_location(const QString& path, const QString& name) override;
    // A "manual:" id: its entries leave the preferences and `hidden`, panes on
    // it go to the local drive.
    void remove_manual_location(const QString& location_id) override;
    // A user-added folder as above; the offline backup (the preference is
    // cleared) or a discovered or built-in location (it joins
    // `removed_locations`); never the local drive, a connection or a saved id.
    void remove_location_entry(const QString& location_id) override;
    // Saves the folder the pane shows (at most MAX_SAVED_LOCATIONS) and
    // returns its saved id.
    QString save_current_location(PaneId pane);
    // The pane's Save and Remove buttons: save_current_location and
    // remove_saved_location, each said in a box.
    void save_location_from_button(PaneId pane);
    void remove_current_saved_location(PaneId pane);
    // The folder itself is never touched; a pane on its transient location
    // moves to the location that holds the folder.
    void remove_saved_location(const QString& saved_id) override;

    // --- The Locations dialog and the first-run welcome ---------------------
    // Both stay alive while hidden and follow every change of the locations.

    // The settings form, built on first use, refreshed, shown and raised.
    void show_locations() override;
    // Once the splash has gone, opens the welcome dialog unless onboarding is
    // completed or the dialog exists.
    void show_onboarding();
    // However the welcome dialog finishes; a failed save says so in the
    // status line, and the welcome opens again at the next start.
    void complete_onboarding() override;
    const LocationDialogs& location_dialogs() const { return location_dialogs_; }
    bool is_dark_mode() const override { return dark_mode; }
    bool is_discovery_running() const override { return discovery_running_; }

private:
    Location _manual_location(const ManualLocation& entry) const;
    void _register_manual_locations();
    // Registers the offline backup when its folder exists.
    std::optional<Location> _register_offline_backup();
    // The saved location matching the folder the pane shows.
    std::optional<QString> current_saved_location_id(PaneId pane) const;
    static bool _path_within(const QString& path, const QString& root);
    // The registered local location with the longest root holding `folder`.
    std::optional<Location> _local_location_for_path(const QString& folder) const;
    void open_saved_location(PaneId pane, const QString& saved_id);
    // Refreshes the welcome and settings dialogs that exist, shown or not.
    void update_location_dialogs();
    // The discovery service's result: registers what it reports, marks the
    // discovered folders it missed unavailable, applies held restores.
    void apply_discovered_locations(const QList<Location>& reported);
    // The window size and the panes' last folders; a folder on a location
    // discovery has not reported yet is held for it.
    void load_session();
    // Saves the preferences as changed since `before`; when that fails, puts
    // `before` back and throws OperationError `failure`.
    void save_preferences_or_restore(Preferences before, const QString& failure);
    // Each pane on the location goes to the local drive's root and is listed.
    void move_panes_to_local_drive(const QString& location_id);
    // The local folder the pane shows; none when its path leaves the root.
    std::optional<QString> local_folder_shown(PaneId pane) const;
    PaneRestoreHooks pane_restore_hooks();
    // Forgets the pane's held restore: the user took it elsewhere.
    void drop_pending_restore(PaneId pane) { pane_restore_.drop_pending_restore(pane); }

    // Folders on the GUI thread are tested through this, never directly: a
    // hung mount must not freeze the window.
    std::unique_ptr<BoundedFolderCheck> folder_check_;
    LocationDialogs location_dialogs_;

public:

    // --- Progress panel -----------------------------------------------------

    void begin_operation_progress(const QString& name);
    void update_operation_progress(const QString& name, int percent);
    void show_operation_progress(const QString& name, int percent);
    void update_operation_bytes(const QString& name, qint64 done, qint64 total);
    void finish_operation_progress(bool ok, const QString& name);
    void cancel_active_process();
    // What Cancel calls for the operation that just began; shows the button.
    void set_operation_cancel_callback(CancelFunction cancel);

    // --- Transfers and the internal clipboard -------------------------------

    // Every copy or move between panes enters here and goes on to the
    // TransferQueue. Without a snapshot the pane's current folder is taken
    // ("external" sources always bring one). No `source_pane`: files dropped
    // from another program.
    void start_transfer(std::optional<PaneId> source_pane, PaneId target_pane, const QList<TransferItem>& items,
                        TransferOperation operation = TransferOperation::copy,
                        const std::optional<FolderSnapshot>& source = std::nullopt,
                        const std::optional<FolderSnapshot>& destination = std::nullopt);
    // "Keep Both": TransferQueue::available_copy_name in the destination (the
    // pane's folder when none is given).
    QString available_copy_name(PaneId pane, const QString& name,
                                const std::optional<FolderSnapshot>& destination = std::nullopt);
    // Starts the first queued job when none runs.
    void _start_next_transfer();
    // The running worker's signals; nothing happens while no job is active.
    void transfer_progress_current(int percent, const QString& text);
    void transfer_complete_current(const JobEnd& end);
    void transfer_progress(TransferJob& job, int percent, const QString& text);
    void transfer_done(TransferJob& job, const JobEnd& end);
    // Jobs waiting or running, in order of arrival.
    const std::list<TransferJob>& transfer_queue() const { return transfer_queue_->jobs(); }
    const TransferJob* active_transfer() const { return transfer_queue_->active(); }
    TransferWorker* transfer_worker() const { return transfer_queue_->worker(); }

    // The WindowClipboard's commands on the pane; the system clipboard never carries files.
    void copy_selection(PaneId pane);
    void cut_selection(PaneId pane);
    void paste_into(PaneId target_pane, const std::optional<FolderSnapshot>& destination = std::nullopt);
    const std::optional<ClipboardEntry>& clipboard() const { return clipboard_.entry(); }
    // The full provider path of a pane row; for a search result its checked
    // own path (ValueError when it is not a valid one).
    QString result_item_path(PaneId pane, const TransferItem& item) const;

    // --- Drag and drop --------------------------------------------------------
    // The PaneDragDrop's operations, as the pane tables and Studios call them.

    void start_custom_drag(ui::DraggableTableWidget& table) override;
    bool pane_drag_in_progress() const override;
    void defer_until_pane_drag_ends(std::function<void()> action) override;
    bool can_accept_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                              std::optional<QPoint> position = std::nullopt) override;
    void handle_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                          std::optional<QPoint> position = std::nullopt,
                          Qt::KeyboardModifiers modifiers = {}) override;
    QString pane_drop_hint(PaneId pane, const QMimeData& mime, const QObject* drag_source, QPoint position) override;
    const PaneDragDrop& pane_drag_drop() const { return *drag_drop_; }

    // --- Pane menu and keys --------------------------------------------------

    // Selects the row under `position` alone when it is not selected, makes
    // the pane active and gives the menu's entries, each enabled unless its
    // command, or the tool it opens the file in, is not built yet.
    QList<PaneMenuEntry> context_menu_entries(PaneId pane, QPoint position);
    // Opens the pane's menu at `position`.
    void context_menu(PaneId pane, QPoint position);
    // What a key or a menu entry does on the pane; a command not built yet does
    // nothing. From the menu, paste and create go into the searched folder.
    void run_pane_command(PaneId pane, ui::PaneCommand command, bool from_menu);
    // A pane key's command.
    void run_pane_command(PaneId pane, ui::PaneCommand command) override;

    // --- Exit and restart ---------------------------------------------------

    void on_exit_button();
    void restart_application();
    // The ShutdownSequence: stops and waits for every background job, once.
    void shutdown_background_work();
    bool exit_confirmed() const { return shutdown_.exit_confirmed(); }
    bool is_restarting() const { return shutdown_.is_restarting(); }
    bool shutdown_complete() const { return shutdown_.complete(); }
    // Every thread the window waits for when it goes, in the order they are
    // stopped. Each kind of job the window holds is added here.
    QList<BackgroundJob> _background_jobs() const;

    // --- Studios in the right pane -----------------------------------------
    // At most one Studio of each kind is built. Opening one hides the current
    // one, which keeps its files and running jobs; only its own accepted close
    // destroys it.

    // Each shows its tool's welcome card; the card's start button runs the
    // private opener with the files as they were when the card was shown.
    void open_document_tool(const QStringList& paths = {});
    void open_image_tool(const QStringList& paths = {});
    void open_pdf_edit_tool(const QStringList& paths = {});
    void open_calc_tool();
    void open_zip_tool();
    // Build the Studio or show it again, hand it the files and make it current.
    void _open_document_tool(const QStringList& paths = {});
    void _open_image_tool(const QStringList& paths = {});
    void _open_pdf_edit_tool(const QStringList& paths = {});
    void _open_calc_tool();
    void _open_zip_tool();
    // Replaces any card on the stack with a new one for the tool.
    void show_studio_welcome(const QString& tool_name, const QString& description, std::function<void()> start);
    // The card's start button: the action first, then the card goes.
    void _start_studio_from_welcome(StudioWelcomePage* page, const std::function<void()>& start);
    // The card's "CLOSE": back to the file pane, unless the card is no longer the current one.
    void _close_studio_welcome(StudioWelcomePage* page);
    // Checks that tool's launcher alone; none unchecks all five.
    void _set_studio_button(const std::optional<QString>& tool_name);
    // Back to the file pane; the Studio stays built. Always true.
    bool close_active_studio();
    // A Studio's request to leave it while its ZIP job runs on.
    void background_zip_studio(StudioPanel* studio);
    // A Studio's accepted close: back to the file pane, and the Studio is
    // destroyed once every thread of its own has ended.
    void restore_right_explorer(StudioPanel* studio);

    StudioPanel* active_studio_window() const override { return active_studio_window_; }
    StudioWelcomePage* _studio_welcome_page() const { return studio_welcome_page_; }
    StudioPanel* document_tool_window() const { return studio_of(QStringLiteral("convert")); }
    StudioPanel* image_tool_window() const { return studio_of(QStringLiteral("image")); }
    StudioPanel* pdf_edit_window() const { return studio_of(QStringLiteral("edit")); }
    StudioPanel* zip_tool_window() const { return studio_of(QStringLiteral("zip")); }
    StudioPanel* calc_tool_window() const { return studio_of(QStringLiteral("calc")); }

    // --- Studio inputs ------------------------------------------------------
    // Files reach a Studio as local paths; a cloud file is first fetched into
    // its preview copy. A Studio or owner closed meanwhile receives nothing,
    // and no box opens for it.

    // A pane menu's Studio entry on the file `cell` (the first cell of its
    // row), `kind` "document", "image" or "edit" (a ".pdf" for "document" goes
    // to "edit"): the tool's welcome card with the file, a cloud file after its
    // download.
    void open_in_studio(PaneId pane, const QTableWidgetItem& cell, const QString& kind);
    // The end of open_in_studio's download.
    void studio_download_done(const QString& kind, bool ok, const QString& result);
    // A drop on `studio`, run from the event loop: Bundra takes the sources as
    // they are (none from a named connection), the others their local paths
    // in one add_paths call, in drop order, once every download has ended.
    void add_dropped_studio_sources(StudioPanel* studio, const QList<DropSource>& sources) override;
    // The left pane's selected files with one of `suffixes` as local paths,
    // for `owner`: each to `callback` as it arrives (a list of one), or with
    // `batch` all in one list in selection order once every download has
    // ended. `single`: exactly one file.
    void studio_left_sources(QObject* owner, const QStringList& suffixes,
                             std::function<void(const QStringList& paths)> callback, bool single = false,
                             bool batch = false);
    // "Add Selected": the active pane's selected files (or `selected`) that
    // the `kind` ("document", "image", "edit") takes go to `studio`, each in
    // an add_paths call of its own; for "document" the PDFs go to Folivo,
    // which is then shown.
    void add_explorer_selection_to_studio(StudioPanel* studio, const QString& kind,
                                          const std::optional<QList<PaneRow>>& selected = std::nullopt);
    // The downloads that feed Studios, a few at a time.
    const StudioDownloads& studio_downloads() const { return *studio_downloads_; }

    // --- Studio outputs -----------------------------------------------------

    // The second relisting of a pane that shows a Studio's output folder: a
    // cloud store may list a new object late.
    static constexpr std::chrono::milliseconds STUDIO_OUTPUT_RELIST_DELAY{600};

    // The left pane's folder as a Studio's output, named connections with
    // write access admitted; nothing after an "Output Folder" box.
    std::optional<ui::StudioOutputLocation> document_output_location_from_left_pane() override;
    // As above; without `allow_named_cloud` a named connection is refused
    // through the status line only.
    std::optional<ui::StudioOutputLocation> studio_output_location_from_left_pane(bool allow_named_cloud = false) override;
    // Relists each pane that shows this output folder, now and again
    // STUDIO_OUTPUT_RELIST_DELAY later.
    void refresh_studio_output_location(const Location& location, const QString& relative);
    // False off a named connection; on one, says in the status line how its
    // files are changed instead and is true.
    bool read_only_connection(PaneId pane);
    // The connection store's settings of the named connection `location` is.
    NamedConnectionAccess named_connection_access(const Location& location) const;

    // --- Named connections, offline backup, discovery and session ---------
    // The window's locations follow what changes while it runs, and each
    // pane reopens where it was left. Every store failure reaches the caller
    // before any window state changes.

    // The NamedConnections' operations.
    CloudConnectionDialog* configure_cloud(const std::optional<QString>& connection_id = std::nullopt,
                                           bool reconnect = false) override;
    void sync_cloud_connections(const std::optional<QString>& reset = std::nullopt) override;
    void remove_cloud_connection(const QString& connection_id) override;
    void disconnect_cloud_connection(const QString& connection_id) override;
    const NamedConnections& named_connections() const { return *connections_; }
    // The folder dialog for the backup; a refusal goes to a warning box.
    void choose_offline_backup();
    // Stores, registers and shows the new backup. Throws ValueError "Offline
    // backup root must be an existing folder", or "Could not save the Halvorn
    // backup folder. Check folder permissions." with the old root kept.
    void set_offline_backup_root(const QString& folder);
    // The word the Locations dialog shows for `location`.
    QString location_status(const Location& location) const;
    void toggle_location_hidden(const QString& location_id);
    // Discovery again, unless it runs; then every cloud pane is relisted.
    void rescan_locations();
    // Writes the window's size and state, dark mode and each pane's folder to
    // the preferences; a failed write is reported in the status line only.
    void save_session();
    PaneRestore& pane_restore() { return pane_restore_; }

    // The connection dialog's host.
    QWidget* window_widget() override { return this; }
    ConnectionStore& connection_store() override { return *connection_store_; }
    QList<ConnectionWorker*>& connection_workers() override;

    // --- Status line --------------------------------------------------------

    // The status line's text, tool tip and colours. A warning or failure
    // (a start-up notice among them) stays in the line until the user acts:
    // the listings' own texts do not replace it before then.
    void show_status(const QString& text, ui::StatusKind kind = ui::StatusKind::success);
    // A mouse or key press in the window: a held message and a stopped
    // operation on the panel give way to what comes next.
    void release_held_status();

    // --- State, read only ----------------------------------------------------

    const LocationRegistry& locations() const override { return locations_; }
    const ui::DraggableTableWidget* local_list() const override;
    const ui::DraggableTableWidget* cloud_list() const override;
    const Preferences& preferences() const { return preferences_; }
    // For the Studios that keep their own keys; they save after each change.
    Preferences& preferences() { return preferences_; }
    // Every box the window and its Studios open.
    ui::Prompts& prompts() const { return *prompts_; }
    const OperationProgressPanel& operation_panel() const { return *operation_panel_; }
    // The offline backup's location, once registered.
    const std::optional<Location>& offline_backup_location() const { return offline_backup_location_; }
    // The running listings, by request id.
    const QMap<qint64, ListingWorker*>& list_workers() const { return list_workers_; }
    // Locations the selectors mark "(unavailable)".
    const QSet<QString>& unavailable_locations() const { return unavailable_locations_; }
    // "Not configured", "Not checked", "Checking…", "Available" or "Unavailable".
    const QString& b2_status() const { return b2_status_; }
    // While the selectors are refilled, their picks are their own, not the user's.
    bool ignores_selector_changes() const { return ignore_selector_change_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Into the preferences, saved at once; like the theme, a failed save is not reported.
    void store_color_preset(const QString& name) override;
    // The pane keys that reach the window act on the active pane.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool shows_offline_backup(PaneId pane) const;
    // A named connection the store marks disconnected: never listed.
    bool shows_disconnected_connection(PaneId pane) const;
    QString path_label_text(const PaneState& state) const;
    // The pane whose table `table` is.
    ExplorerPane& pane_of(const ui::DraggableTableWidget* table);
    // A listing's own text: shown unless a held message is in the line.
    void show_listing_status(const QString& text, ui::StatusKind kind = ui::StatusKind::success);
    // The pane's listing `request_id` runs on: says so while it is still current.
    void note_slow_listing(PaneId pane, qint64 request_id, const QString& label);
    // Listings of the pane that no result is waited for any more end early.
    void cancel_superseded_listings(PaneId pane);

    // A status text that replaces a listing's item count.
    struct ListingNotice {
        QString text;
        ui::StatusKind kind = ui::StatusKind::success;
    };
    void show_listing(PaneId pane, const QList<ProviderItem>& items, const ListingNotice& notice);
    // What follows the last row of a listing: sorting, empty message, status.
    void show_listing_end(PaneId pane, qsizetype count, const ListingNotice& notice);
    // The cells of `row`, already in the table, from `item`.
    void fill_row(ui::DraggableTableWidget* table, int row, const ProviderItem& item);
    ListingRows& listing_rows(PaneId pane) const;
    void show_listing_failure(PaneId pane, const ListingFailure& failure);
    bool try_offline_fallback(const QString& path);
    void move_to_local_drive(PaneId pane, const ListingFailure& failure);
    // Controls whose features are not built yet stay visible but disabled.
    void disable_unbuilt_commands();
    bool zip_job_running() const;

    // One Studio kind as the window holds it, in the order leaving stops them.
    struct StudioSlot {
        QString kind;
        QString tool;
        ui::StudioToolButton* launcher = nullptr;
        StudioFactory build;
        QPointer<StudioPanel> studio;
    };
    void install_studio_launchers(QMap<QString, StudioFactory> factories);
    StudioSlot& studio_slot(const QString& kind);
    StudioPanel* studio_of(const QString& kind) const;
    // The public openers' card and the private openers' one rule.
    void open_studio_welcome(const QString& kind, const QStringList& paths);
    void open_studio(const QString& kind, const QStringList& paths);
    StudioPanel* build_studio(StudioSlot& slot, const QStringList& paths);
    void delete_studio_when_idle(StudioPanel* studio);
    // Whether `studio` is still one of the window's Studios, not closed.
    bool hosts_studio(const StudioPanel* studio) const;
    // One file a Studio is handed: its local path, or the cloud file to fetch.
    struct StudioSource {
        std::optional<QString> local_path;
        StudioDownload download;
    };
    // The selected file of `pane` as a Studio source; none for a search
    // result whose stored path is not a safe one, or a local path outside
    // its location.
    std::optional<StudioSource> studio_source(PaneId pane, const PaneRow& row) const;
    // Delivers the local paths of `sources` for `requester`: each success to
    // `each` as it arrives, then every success in source order to `all` once
    // the last has arrived; a failed download shows `failure_title`. Nothing
    // is delivered once `requester` has gone or been closed.
    void fetch_studio_sources(QObject* requester, const QList<StudioSource>& sources, const QString& failure_title,
                              std::function<void(const QString& path)> each,
                              std::function<void(const QStringList& paths)> all);
    OpenCloudFileWorker* start_studio_download(const StudioDownload& download);
    // The welcome card of the hand-off's tool, with the file.
    void hand_off_to_studio(const QString& kind, const QString& path);
    void finish_closed_studio(StudioPanel* studio);
    // The right pane's file page, with every launcher unchecked.
    void show_right_explorer();
    // The session once per close, then the background work; accepts the close.
    void accept_close(QCloseEvent* event);
    void show_closing_status();
    TransferQueueHooks transfer_queue_hooks();
    PaneDragDropHooks pane_drag_drop_hooks();
    NamedConnectionsHooks named_connections_hooks();
    ShutdownSequence::Steps shutdown_steps(WayfoldServices& services);

    bool is_own_pane_drag(PaneId pane, const QMimeData& mime, const QObject* drag_source) override;
    // open_in_studio on the pane's current row.
    void open_current_in_studio(PaneId pane, const QString& kind);

    // The provider path a row opens: its own in search results, else the
    // pane's folder joined with its name.
    QString opened_path(PaneId pane, const QTableWidgetItem& first) const;
    bool open_with_default_application(const QString& absolute_path);
    // The open worker's signals, queued to the window.
    void cloud_open_completed(bool ok, const QString& result);
    void cloud_open_finished();
    void cloud_open_done(OpenCloudFileWorker* worker, bool ok, const QString& result);
    void open_file_done(bool ok, const QString& result, bool cancelled);

    FileTypeLabels* file_types_ = nullptr;
    LocationRegistry locations_;
    // Declared before providers_, which builds named connections' providers
    // from it.
    std::unique_ptr<ConnectionStore> connection_store_;
    const ProviderFactory providers_;
    Preferences preferences_;
    AutoLaunchSwitch* windows_startup_ = nullptr;
    OperationProgressPanel* operation_panel_ = nullptr;
    bool b2_configured_ = false;
    std::optional<Location> offline_backup_location_;
    NamedConnections* connections_ = nullptr;
    AbstractDiscoveryService* discovery_ = nullptr;
    bool discovery_running_ = true;
    PaneRestore pane_restore_;
    const BoundedFolderCheck start_folder_check_;
    qint64 list_request_id_ = 0;
    const cloud::AccountSettings account_;
    const std::function<bool(const QString&, const QStringList&)> launch_detached_;
    const std::optional<QStringList> command_line_;
    std::unique_ptr<ui::Prompts> prompts_;
    bool session_save_failed_ = false;
    const std::chrono::milliseconds slow_listing_notice_;
    // A warning or failure in the status line that listings leave alone.
    bool status_held_ = false;
    UserActivityWatch* user_activity_ = nullptr;
    // By request id.
    QMap<qint64, ListingNotice> listing_notices_;
    ui::FileTypeCells* type_cells_ = nullptr;
    std::array<std::unique_ptr<ExplorerPane>, 2> panes_;
    // Children of the window, one per pane.
    std::array<ListingRows*, 2> listing_rows_{};
    PaneId active_pane_ = PaneId::Left;
    QMap<qint64, ListingWorker*> list_workers_;
    QSet<QString> unavailable_locations_;
    QString b2_status_;
    bool ignore_selector_change_ = false;
    TransferQueue* transfer_queue_ = nullptr;
    WindowClipboard clipboard_;
    std::array<StudioSlot, 5> studio_slots_;
    QPointer<StudioPanel> active_studio_window_;
    QPointer<StudioWelcomePage> studio_welcome_page_;
    // Closed Studios whose threads still run; destroyed once the last ends.
    QList<QPointer<StudioPanel>> closing_studios_;
    ShutdownSequence shutdown_;
    PaneDragDrop* drag_drop_ = nullptr;
    // Menu entries and keys whose commands come with later parts of the window.
    std::set<ui::PaneCommand> unbuilt_commands_;
    const std::function<bool(const QUrl&)> open_url_;
    const std::function<qint64(const QString&)> free_space_;
    QList<OpenCloudFileWorker*> open_workers_;
    StudioDownloads* studio_downloads_ = nullptr;
    QPointer<OpenCloudFileWorker> active_cloud_open_worker_;
};

}  // namespace cvn
