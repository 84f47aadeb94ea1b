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
#include "window/file_commands/pane_file_commands.h"
#include "window/locations/location_catalogue.h"
#include "window/locations/location_dialogs.h"
#include "window/locations/locations_dialog.h"
#include "window/locations/pane_restore.h"
#include "window/named_cloud/cloud_action_runner.h"
#include "window/named_cloud/cloud_menu.h"
#include "window/named_cloud/connection_transfers.h"
#include "window/open/item_opener.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_display.h"
#include "window/panes/listing_worker.h"
#include "window/panes/pane_listings.h"
#include "window/panes/pane_menu.h"
#include "window/progress/operation_progress_panel.h"
#include "window/save_back/cloud_edit_sessions.h"
#include "window/search/pane_search.h"
#include "window/queue/transfer_queue.h"
#include "window/queue/window_clipboard.h"
#include "window/shutdown/background_jobs.h"
#include "window/shutdown/shutdown_sequence.h"
#include "window/studio_host/named_connection_access.h"
#include "window/studio_host/studio_drop_target.h"
#include "window/studio_host/studio_host.h"
#include "window/studio_host/studio_hosting.h"
#include "window/studio_host/studio_panel.h"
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
#include <memory>
#include <optional>

class QCloseEvent;
class QDrag;
class QKeyEvent;
class QLineEdit;
class QMimeData;
class QTableWidgetItem;
class QUrl;

namespace cvn {

class AutoLaunchSwitch;
class CloudConnectionDialog;
class ConnectionWorker;
class FileTypeLabels;
class UserActivityWatch;
class StorageProvider;

namespace ui {
class FileTypeCells;
struct SavedLocationOption;
}

// How long a listing runs before the window says it is still waiting.
inline constexpr std::chrono::milliseconds SLOW_LISTING_NOTICE{8000};
// The first discovery run waits this long after the window is built.
inline constexpr std::chrono::milliseconds DISCOVERY_START_DELAY{250};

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
    // Empty: the desktop's autostart entry of the running program, which only an
    // installed copy offers.
    std::unique_ptr<platform::AutoLaunchBackend> auto_launch;
    // Empty: Preferences::default_path().
    std::optional<QString> preferences_path;
    // Starts `program` with `arguments` as a process of its own that outlives
    // this one; false when it could not be started. Empty: QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& arguments)> launch_detached;
    // The program's command line, its own name first. Empty: QCoreApplication::arguments().
    std::optional<QStringList> command_line;
    // False: the save-back sessions never poll on their own (tests call
    // CloudEditSessions::poll).
    bool poll_cloud_edits = true;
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
    // worker threads (cloud-file opens, the panes' ZIP jobs). Empty: QStorageInfo.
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
    // Uploads the files and folders a connection pane's menu picks, on the
    // action's worker. Empty: upload_paths into the connection.
    CloudUpload upload_paths;
};

class Wayfold : public WayfoldUI,
                public ui::PaneTableHost,
                public StudioDropHost,
                public StudioHost,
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
    std::shared_ptr<StorageProvider> provider_for_location(const Location& location) override;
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
    // The ListingDisplay reads each listing into its pane; PaneListings runs them.

    // Empties the pane, shows "Loading …" and lists its folder on a new worker.
    void refresh_pane(PaneId pane);
    // One record per selected row, in row order.
    QList<PaneRow> selected_items(PaneId pane) const override;
    const PaneState& pane_state(PaneId pane) const override;
    // The panes' listings: their workers, pages and kept notices.
    PaneListings& listings() { return *listings_; }
    // Results, texts and row cells of the panes' listings.
    ListingDisplay& listing_display() { return *listing_display_; }

    // --- Pane search -----------------------------------------------------------
    // Each pane's PaneSearch runs its searches; these are its operations.

    QLineEdit* search_box(PaneId pane) const { return this->pane(pane).search_box(); }
    void search_text_changed(PaneId pane, const QString& text) { search(pane).text_changed(text); }
    void start_drive_search(PaneId pane) { search(pane).start(); }
    void search_result_found(PaneId pane, qint64 request_id, const QList<ProviderItem>& hits)
    {
        search(pane).result_found(request_id, hits);
    }
    void search_done(PaneId pane, const QString& query, qint64 request_id, bool ok, const QVariant& result)
    {
        search(pane).done(query, request_id, ok, result);
    }
    PaneSearch& search(PaneId pane) const { return *searches_[pane == PaneId::Left ? 0 : 1]; }

    // --- Opening items --------------------------------------------------------

    // A double-click on a row: a folder is entered, a ZIP archive extracted
    // (not on a named connection), any other file opened.
    void open_item(PaneId pane, QTableWidgetItem* item);
    // The cloud downloads and the one open the panes wait for.
    ItemOpener& opener() { return *opener_; }
    // The editable copies being watched and saved back.
    CloudEditSessions& cloud_edits() { return *cloud_edits_; }

    // --- Selectors, switching, active pane ---------------------------------

    // A location (or "saved:" id) chosen by the user for the pane.
    void switch_location(PaneId pane, const QString& location_id) override;
    void set_active_pane(PaneId pane);

    // --- User-added, backup and saved locations -----------------------------
    // The LocationCatalogue's operations, as the Locations dialogs call them.

    QList<Location> ordered_locations() const override;
    QList<ui::SavedLocationOption> saved_location_options() const override;
    Location add_manual_location(const QString& path, const QString& name) override;
    void remove_manual_location(const QString& location_id) override;
    void remove_location_entry(const QString& location_id) override;
    void remove_saved_location(const QString& saved_id) override;
    // The user-added, saved and backup locations, the selectors and what
    // discovery found.
    LocationCatalogue& location_catalogue() { return *catalogue_; }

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

    // "Open-source components…": a new notice dialog, window-modal, deleted when closed.
    void show_open_source_notice();
    bool is_dark_mode() const override { return dark_mode; }
    bool is_discovery_running() const override { return catalogue_->is_discovery_running(); }

private:
    // The catalogue's operations as the window's own wiring and listings call them.
    void _sync_selectors() { catalogue_->sync_selectors(); }
    void save_location_from_button(PaneId pane) { catalogue_->save_location_from_button(pane); }
    void remove_current_saved_location(PaneId pane) { catalogue_->remove_current_saved_location(pane); }
    LocationCatalogueHooks location_catalogue_hooks();
    // Refreshes the welcome and settings dialogs that exist, shown or not.
    void update_location_dialogs();
    // The discovery service's result.
    void apply_discovered_locations(const QList<Location>& reported);
    // The window size and the panes' last folders; a folder on a location
    // discovery has not reported yet is held for it.
    void load_session();
    PaneRestoreHooks pane_restore_hooks();
    // Forgets the pane's held restore: the user took it elsewhere.
    void drop_pending_restore(PaneId pane) { pane_restore_.drop_pending_restore(pane); }

    std::unique_ptr<LocationCatalogue> catalogue_;
    LocationDialogs location_dialogs_;

public:

    // --- Progress panel -----------------------------------------------------

    void begin_operation_progress(const QString& name);
    void update_operation_progress(const QString& name, int percent);
    void show_operation_progress(const QString& name, int percent);
    void update_operation_bytes(const QString& name, qint64 done, qint64 total);
    void finish_operation_progress(bool ok, const QString& name);
    void cancel_active_process();
    // The panel itself: its state and the cancel an operation registers.
    OperationProgressPanel& operation_panel() { return *operation_panel_; }

private:
    // What Cancel calls for the operation that just began; shows the button.
    void set_operation_cancel_callback(CancelFunction cancel);

public:
    // --- Transfers and the internal clipboard -------------------------------

    // Every copy or move between panes enters here and goes on to the
    // TransferQueue. Without a snapshot the pane's current folder is taken
    // ("external" sources always bring one). No `source_pane`: files dropped
    // from another program.
    void start_transfer(std::optional<PaneId> source_pane, PaneId target_pane, const QList<TransferItem>& items,
                        TransferOperation operation = TransferOperation::copy,
                        const std::optional<FolderSnapshot>& source = std::nullopt,
                        const std::optional<FolderSnapshot>& destination = std::nullopt);
    // The jobs waiting and running, the running worker and the copy names.
    const TransferQueue& transfer_queue() const { return *transfer_queue_; }

    // The WindowClipboard's commands on the pane; the system clipboard never carries files.
    void copy_selection(PaneId pane);
    void cut_selection(PaneId pane);
    void paste_into(PaneId target_pane, const std::optional<FolderSnapshot>& destination = std::nullopt);
    const WindowClipboard& clipboard() const { return clipboard_; }
    // The full provider path of a pane row; for a search result its checked
    // own path (ValueError when it is not a valid one).
    QString result_item_path(PaneId pane, const TransferItem& item) const;

    // --- Pane file commands ---------------------------------------------------
    // The PaneFileCommands part runs them and holds their jobs; these are its
    // operations as the pane menu and keys call them.

    void create_folder(PaneId pane, const std::optional<FolderSnapshot>& destination = std::nullopt)
    {
        file_commands_->create_folder(pane, destination);
    }
    void rename_item(PaneId pane, int row) { file_commands_->rename_item(pane, row); }
    void delete_items(PaneId pane) { file_commands_->delete_items(pane); }
    void view_trash(PaneId pane) { file_commands_->view_trash(pane); }
    void open_cloud_trash_in_right_pane(const std::optional<QString>& bucket = std::nullopt)
    {
        file_commands_->open_cloud_trash_in_right_pane(bucket);
    }
    void restore_trash_items(PaneId pane) { file_commands_->restore_trash_items(pane); }
    void permanently_delete_trash_items(PaneId pane) { file_commands_->permanently_delete_trash_items(pane); }
    void compress_to_zip(PaneId pane) { file_commands_->compress_to_zip(pane); }
    void extract_zip(PaneId pane, const QTableWidgetItem* first) { file_commands_->extract_zip(pane, first); }
    const PaneFileCommands& file_commands() const { return *file_commands_; }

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

    // --- Named-cloud actions ---------------------------------------------------
    // The CloudActionRunner runs them one at a time; the CloudMenu offers them.

    // Runs `action` on a worker for `pane`; refused (nullptr) while another runs.
    CloudActionWorker* start_cloud_action(
        PaneId pane, CloudActionWorker::Action action,
        const QString& description = QString::fromLatin1(CloudActionWorker::DEFAULT_DESCRIPTION))
    {
        return cloud_actions_->start(pane, std::move(action), description);
    }
    const CloudActionRunner& cloud_actions() const { return *cloud_actions_; }
    // A save-back upload enters the one-at-a-time rule of named-cloud
    // writes: no action starts until its thread finishes.
    void append_cloud_action_worker(QThread* worker) { cloud_actions_->hold(worker); }
    // A connection pane's menu: the clicked row selected as context_menu_entries
    // does, then its entries; none (and the reconnect dialog) when disconnected.
    std::optional<QList<CloudMenuEntry>> cloud_menu_entries(PaneId pane, QPoint position);
    void cloud_context_menu(PaneId pane, QPoint position);
    void run_cloud_menu_command(PaneId pane, CloudMenuCommand command) { cloud_menu_->run(pane, command); }
    void batch_trash_menu(BatchTrashOperation operation) { cloud_menu_->batch_trash_menu(operation); }
    // The Actions menu's "Restore All…" and "Permanently Delete All…".
    void restore_all_cloud_trash() { batch_trash_menu(BatchTrashOperation::restore); }
    void delete_all_cloud_trash() { batch_trash_menu(BatchTrashOperation::permanently_delete); }

    // --- Exit and restart ---------------------------------------------------

    void on_exit_button();
    void restart_application();
    // The ShutdownSequence: stops and waits for every background job, once.
    void shutdown_background_work();
    // Whether the exit was confirmed, a restart is under way, the work stopped.
    const ShutdownSequence& shutdown_sequence() const { return shutdown_; }

private:
    // Every thread the window waits for when it goes, in the order they are
    // stopped. Each kind of job the window holds is added here.
    QList<BackgroundJob> _background_jobs() const;

public:
    // --- Studios in the right pane -----------------------------------------
    // The StudioHosting part holds the Studios, their inputs and outputs;
    // these are its operations as the Studios and the window's controls call them.

    // Each shows its tool's welcome card; the card's start button builds the
    // Studio or shows it again with the files as they were when the card was shown.
    void open_document_tool(const QStringList& paths = {});
    void open_image_tool(const QStringList& paths = {});
    void open_pdf_edit_tool(const QStringList& paths = {}) override;
    void open_calc_tool();
    void open_zip_tool();
    // Back to the file pane; the Studio stays built. Always true.
    bool close_active_studio();
    StudioPanel* active_studio_window() const override;
    StudioHosting& studio_hosting() const { return *studio_hosting_; }

    // --- Studio inputs ------------------------------------------------------

    // A pane menu's Studio entry on the file `cell` (the first cell of its
    // row), `kind` "convert", "image" or "edit".
    void open_in_studio(PaneId pane, const QTableWidgetItem& cell, const QString& kind);
    void add_dropped_studio_sources(StudioPanel* studio, const QList<DropSource>& sources) override;
    void studio_left_sources(QObject* owner, const QStringList& suffixes,
                             std::function<void(const QStringList& paths)> callback, bool single = false,
                             bool batch = false) override;
    void add_explorer_selection_to_studio(StudioPanel* studio, const QString& kind,
                                          const std::optional<QList<PaneRow>>& selected = std::nullopt) override;

    // --- Studio outputs -----------------------------------------------------

    std::optional<ui::StudioOutputLocation> document_output_location_from_left_pane() override;
    std::optional<ui::StudioOutputLocation> studio_output_location_from_left_pane(bool allow_named_cloud = false) override;
    void refresh_studio_output_location(const Location& location, const QString& relative) override;
    ProviderFactory::Builder job_providers() const override;
    platform::FreeSpace job_free_space() const override { return job_free_space_; }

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
    // The LocationCatalogue's backup, status and discovery operations.
    void choose_offline_backup() override;
    QString location_status(const Location& location) const override;
    void toggle_location_hidden(const QString& location_id) override;
    void rescan_locations() override;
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
    void show_status(const QString& text, ui::StatusKind kind = ui::StatusKind::success) override;
    void show_held_status(const QString& text, ui::StatusKind kind) override;

    // --- State, read only ----------------------------------------------------

    const LocationRegistry& locations() const override { return locations_; }
    const ui::DraggableTableWidget* local_list() const override;
    const ui::DraggableTableWidget* cloud_list() const override;
    const Preferences& preferences() const { return preferences_; }
    // For the Studios that keep their own keys; they save after each change.
    Preferences& preferences() override { return preferences_; }
    // Every box the window and its Studios open.
    ui::Prompts& prompts() const override { return *prompts_; }
    const QSet<QString>& unavailable_locations() const override { return catalogue_->unavailable_locations(); }
    // "Not configured", "Not checked", "Checking…", "Available" or "Unavailable".
    const QString& b2_status() const { return b2_status_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Into the preferences, saved at once; like the theme, a failed save is not reported.
    void store_color_preset(const QString& name) override;
    // The pane keys that reach the window act on the active pane.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The pane's Refresh button: the search again while the box holds text.
    void refresh_or_search(PaneId pane) { search(pane).refresh_or_search(); }
    // Leaves search mode, or goes one folder up; nothing at the root.
    void navigate_up(PaneId pane) { listing_display_->navigate_up(pane); }
    // The non-empty parts, "\" turned into "/" and outer "/" removed, joined
    // with "/".
    static QString _join(const QStringList& parts);
    // A local file opens in place with the default application; a cloud file
    // is downloaded into its preview copy first, which then opens. One cloud
    // open runs at a time.
    void open_file(PaneId pane, QTableWidgetItem* item);
    // "Retry live cloud": from the offline backup back to the built-in cloud
    // at the same folder.
    void retry_live_cloud();
    void bind_events();
    // The Dark Mode switch: the theme follows `dark` at once and the choice is
    // stored; a failed save leaves the theme applied and says nothing.
    void toggle_dark_mode(bool dark);
    // Puts the pane's folder on the clipboard as text.
    void copy_path(PaneId pane);
    // A mouse or key press in the window: the user starts something else, so
    // a held message ends (the line shows the active pane's listing text) and
    // a stopped operation on the panel gives way to what comes next.
    void release_held_status();
    bool shows_offline_backup(PaneId pane) const { return listing_display_->shows_offline_backup(pane); }
    // A listing's own text, kept as the pane's: shown while the pane is active
    // and no held message is in the line.
    void show_listing_status(PaneId pane, const QString& text, ui::StatusKind kind = ui::StatusKind::success);
    // The active pane's last listing text, if it has one.
    void show_active_listing_status();
    PaneListingsHooks listings_hooks();
    ListingDisplayHooks listing_display_hooks();
    PaneSearchHooks pane_search_hooks(PaneId pane);
    PaneFileCommandsHooks file_commands_hooks();
    bool zip_job_running() const;

    // The Studio host's part and the preview-copy downloads it starts.
    StudioHostingWidgets studio_hosting_widgets();
    StudioHostingHooks studio_hosting_hooks();
    OpenCloudFileWorker* start_studio_download(const StudioDownload& download);
    // False off a named connection; on one, says in the status line how its
    // files are changed instead and is true.
    bool read_only_connection(PaneId pane);
    // The connection store's settings of the named connection `location` is.
    NamedConnectionAccess named_connection_access(const Location& location) const;
    // The exit question, naming the edited copies not yet saved back.
    bool exit_answered_yes();
    // The session once per close, then the background work; accepts the close.
    void accept_close(QCloseEvent* event);
    void show_closing_status();
    TransferQueueHooks transfer_queue_hooks();
    PaneDragDropHooks pane_drag_drop_hooks();
    NamedConnectionsHooks named_connections_hooks();
    CloudActionRunnerHooks cloud_action_runner_hooks();
    CloudMenuHooks cloud_menu_hooks(CloudUpload upload_paths);
    ConnectionTransfersHooks connection_transfers_hooks();
    // Selects the row under `position` alone when it is not selected, makes
    // it current and the pane active; its first cell, or null off the rows.
    const QTableWidgetItem* select_clicked_row(PaneId pane, QPoint position);
    ShutdownSequence::Steps shutdown_steps();

    bool is_own_pane_drag(PaneId pane, const QMimeData& mime, const QObject* drag_source) override;
    // open_in_studio on the pane's current row.
    void open_current_in_studio(PaneId pane, const QString& kind);
    // The first cell of the pane's current row; none without one.
    QTableWidgetItem* current_first_cell(PaneId pane) const;

    // The provider path a row opens: its own in search results, else the
    // pane's folder joined with its name.
    QString opened_path(PaneId pane, const QTableWidgetItem& first) const;
    ItemOpenerHooks opener_hooks();
    CloudEditHooks cloud_edit_hooks();

    FileTypeLabels* file_types_ = nullptr;
    LocationRegistry locations_;
    // Declared before providers_, which builds named connections' providers
    // from it.
    std::unique_ptr<ConnectionStore> connection_store_;
    const ProviderFactory providers_;
    // Copied, not shared: the opener, the pane commands and the Studios' jobs each hold one.
    const platform::FreeSpace job_free_space_;
    Preferences preferences_;
    AutoLaunchSwitch* windows_startup_ = nullptr;
    OperationProgressPanel* operation_panel_ = nullptr;
    bool b2_configured_ = false;
    NamedConnections* connections_ = nullptr;
    AbstractDiscoveryService* discovery_ = nullptr;
    PaneRestore pane_restore_;
    const BoundedFolderCheck start_folder_check_;
    const cloud::AccountSettings account_;
    const std::function<bool(const QString&, const QStringList&)> launch_detached_;
    const std::optional<QStringList> command_line_;
    std::unique_ptr<ui::Prompts> prompts_;
    bool session_save_failed_ = false;
    // A warning or failure in the status line that listings leave alone.
    bool status_held_ = false;
    // Each pane's last listing text, left first: the line follows the active pane.
    std::array<ListingNotice, 2> listing_statuses_;
    UserActivityWatch* user_activity_ = nullptr;
    ui::FileTypeCells* type_cells_ = nullptr;
    std::array<std::unique_ptr<ExplorerPane>, 2> panes_;
    PaneId active_pane_ = PaneId::Left;
    PaneListings* listings_ = nullptr;
    std::unique_ptr<ListingDisplay> listing_display_;
    // Children of the window, left first.
    std::array<PaneSearch*, 2> searches_{};
    QString b2_status_;
    TransferQueue* transfer_queue_ = nullptr;
    WindowClipboard clipboard_;
    StudioHosting* studio_hosting_ = nullptr;
    ShutdownSequence shutdown_;
    PaneDragDrop* drag_drop_ = nullptr;
    ItemOpener* opener_ = nullptr;
    PaneFileCommands* file_commands_ = nullptr;
    CloudActionRunner* cloud_actions_ = nullptr;
    CloudEditSessions* cloud_edits_ = nullptr;
    std::unique_ptr<CloudMenu> cloud_menu_;
    std::unique_ptr<ConnectionTransfers> connection_transfers_;
};

}  // namespace cvn
