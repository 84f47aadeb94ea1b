/*
 * Assembles the main window from its parts and governs their lifetimes. The constructor takes each
 * replaceable service from WayfoldServices or falls back to the program's own, builds the parts
 * with hooks into the window, restores the session, starts the first listings and then schedules
 * discovery. set_location points a pane elsewhere without listing it. The status functions share
 * status_held_, which decides whether a pane's listing text may replace the message in the line,
 * and progress calls go on to the operation panel. The destructor stops background work before it
 * detaches the tables and frames.
 */
#include "window/wayfold.h"

#include "cvn/errors.h"
#include "cvn/file_types.h"
#include "cvn/location_ids.h"
#include "cvn/platform/auto_launch.h"
#include "cvn/platform/windows_startup.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/file_type_cells.h"
#include "cvn/ui/message_box_prompts.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/toggle_switch.h"
#include "storage/discovery/bounded_folder_check.h"
#include "storage/discovery/discovery_service.h"
#include "window/auto_launch_switch.h"
#include "window/connections/connection_worker.h"
#include "window/panes/pane_listings.h"
#include "window/user_activity_watch.h"

#include <QDesktopServices>
#include <QDrag>
#include <QProcess>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace cvn {
namespace {

// The take_ helpers move a service out of `services`, so each may be called only once for the same
// object; a second call could not count on finding the caller's own.
std::unique_ptr<platform::AutoLaunchBackend> take_auto_launch(WayfoldServices& services)
{
    if (services.auto_launch)
        return std::move(services.auto_launch);
    platform::WindowsStartup::Options options;
    // A development setting of the build (the CMake option of that name).
    options.isolated = CVN_ISOLATED_AUTOSTART != 0;
    return std::make_unique<platform::WindowsStartup>(std::move(options));
}

std::function<bool(const QString&, const QStringList&)> take_launcher(WayfoldServices& services)
{
    if (services.launch_detached)
        return std::move(services.launch_detached);
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

std::function<bool(const QUrl&)> take_url_opener(WayfoldServices& services)
{
    if (services.open_url)
        return std::move(services.open_url);
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// Copied, not taken: the opener and the pane's ZIP jobs share it.
std::function<qint64(const QString&)> free_space_of(const WayfoldServices& services)
{
    if (services.free_space)
        return services.free_space;
    return [](const QString& folder) {
        // An invalid drive gives -1, which keeps "unknown" apart from a full drive with 0 bytes
        // free.
        const QStorageInfo drive(folder);
        return drive.isValid() ? drive.bytesAvailable() : qint64(-1);
    };
}

std::unique_ptr<ConnectionStore> make_connection_store(WayfoldServices& services)
{
    // value_or copies the path and leaves it in `services`, because preferences_ is built from the
    // same member afterwards. The protector and the client options are moved out and are spent
    // after this call.
    return std::make_unique<ConnectionStore>(services.preferences_path.value_or(Preferences::default_path()),
                                             services.connection_protector ? std::move(services.connection_protector)
                                                                           : Protector(protect_secret),
                                             std::move(services.connection_client_options));
}

}  // namespace

// Members are built in the order the class declares them, whatever the order of this list:
// connection_store_ has to precede providers_, file_types_ has to precede type_cells_, and
// job_free_space_ has to precede connection_transfers_. Services moved out in this list must not
// be read in the body, which uses only those still untouched, such as the folder test, the
// autostart backend, the discovery service and the Studios.
Wayfold::Wayfold(WayfoldServices services, QWidget* parent)
    : WayfoldUI(parent, services.branding),
      location_dialogs_(*this, this),
      file_types_(new FileTypeLabels(this)),
      locations_(services.account.username),
      connection_store_(make_connection_store(services)),
      providers_(services.account, services.cloud_provider,
                 services.listing_provider ? services.listing_provider
                                           : ProviderFactory::builtin(services.account, connection_store_.get()),
                 connection_store_.get()),
      job_free_space_(free_space_of(services)),
      preferences_(services.preferences_path),
      connections_(new NamedConnections(*connection_store_, *this, named_connections_hooks(), this)),
      pane_restore_(pane_restore_hooks()),
      start_folder_check_(std::move(services.start_folder_test)),
      account_(services.account),
      launch_detached_(take_launcher(services)),
      command_line_(std::move(services.command_line)),
      prompts_(services.prompts ? std::move(services.prompts) : std::make_unique<ui::MessageBoxPrompts>(this)),
      type_cells_(new ui::FileTypeCells(*file_types_, this)),
      transfer_queue_(new TransferQueue(providers_, transfer_queue_hooks(), this)),
      // Every message of the clipboard's is a refusal.
      clipboard_([this](const QString& text) { show_status(text, ui::StatusKind::failure); },
                 [this](const FolderSnapshot& folder) { return lists_buckets(*connection_store_, folder); }),
      shutdown_(shutdown_steps()),
      drag_drop_(new PaneDragDrop(
          *this,
          services.run_drag ? std::move(services.run_drag)
                            : [](QDrag& drag) { drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction); },
          pane_drag_drop_hooks(), this)),
      opener_(new ItemOpener(providers_, take_url_opener(services), free_space_of(services), opener_hooks(), this)),
      file_commands_(new PaneFileCommands(providers_, free_space_of(services), file_commands_hooks(), this)),
      cloud_actions_(new CloudActionRunner(cloud_action_runner_hooks(), steady_seconds, this)),
      cloud_edits_(new CloudEditSessions(cloud_edit_hooks(), services.poll_cloud_edits, this)),
      cloud_menu_(std::make_unique<CloudMenu>(cloud_menu_hooks(std::move(services.upload_paths)))),
      connection_transfers_(std::make_unique<ConnectionTransfers>(
          connection_transfers_hooks(), NamedTransferOptions{.free_space = job_free_space_, .staging_parent = {}}))
{
    register_listing_types();
    catalogue_ = std::make_unique<LocationCatalogue>(std::move(services.folder_test), location_catalogue_hooks());
    // The named pointer keeps the entries alive for the loop. Dereferencing the call's result
    // inside the range-for could leave the loop on a destroyed list, as the temporary pointer
    // would be gone after the first step.
    const std::shared_ptr<const ConnectionStore::Entries> connections = connection_store_->entries();
    for (const ConnectionEntry& entry : *connections)
        locations_.add(connection_store_->location(entry));
    catalogue_->register_user_locations();

    dark_mode = preferences_.dark_mode;
    // The stored state is set ahead of bind_events(), so handlers connected there do not take it
    // for a choice of the user.
    btn_darkmode->setChecked(dark_mode);
    // Built before the switch is wired to anything, so its start state writes nothing.
    windows_startup_ = new AutoLaunchSwitch(
        btn_windows_startup, auto_launch_label, take_auto_launch(services),
        [this](const QString& title, const QString& text) { prompts_->warning(title, text); }, this);
    set_branding_dark_mode(dark_mode);
    set_color_preset(preferences_.color_preset, false);

    // Configured means only that the account has settings; whether the cloud answers is not known
    // yet, hence "Not checked".
    b2_configured_ = account_.configured();
    b2_status_ = b2_configured_ ? QStringLiteral("Not checked") : QStringLiteral("Not configured");
    // Index 0 is the left pane and 1 the right, as in searches_ and listing_statuses_. These are
    // only starting places: the session and the fallbacks below may move either pane.
    panes_[0] = std::make_unique<ExplorerPane>(PaneId::Left, pane_widgets(PaneId::Left), locations_.get(LOCAL_ID));
    panes_[1] = std::make_unique<ExplorerPane>(PaneId::Right, pane_widgets(PaneId::Right), locations_.get(CLOUD_ID));
    // Has to exist before the ListingDisplay, which is given a reference to it, and before the
    // first set_location, which takes a request id from it.
    listings_ = new PaneListings(providers_, services.slow_listing_notice, listings_hooks(), this);
    listing_display_ = std::make_unique<ListingDisplay>(*listings_, *file_types_, *type_cells_, listing_display_hooks());
    for (const PaneId id : BOTH_PANES)
        searches_[id == PaneId::Left ? 0 : 1] = new PaneSearch(providers_, pane_search_hooks(id), this);

    operation_panel_ = new OperationProgressPanel(
        {operation_label, operation_eta_label, operation_progress, btn_cancel_process},
        {.set_processing = [this](bool processing) { status_label->set_processing(processing); },
         .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
         .transfer_active = [this] { return transfer_queue_->active() != nullptr; },
         .cloud_open_cancel = [this] {
             // An empty function tells the panel that no cloud open is there to cancel.
             return opener_->active() ? guarded_cancel(opener_->active()) : CancelFunction();
         }},
        this);

    // Comes after operation_panel_, which release_held_status uses on each press.
    user_activity_ = new UserActivityWatch(this, [this] { release_held_status(); });
    bind_events();
    studio_hosting_ = new StudioHosting(studio_hosting_widgets(), studio_hosting_hooks(), *this, *prompts_,
                                        std::move(services.studios), this);
    // The frames show the active pane from the start, not only after the first click.
    set_active_pane(active_pane_);

    load_session();
    // The restored session may name a location that the user has removed; such a pane goes to the
    // local drive instead.
    for (const PaneId id : BOTH_PANES) {
        if (preferences_.removed_locations.contains(pane(id).state().location.id()))
            set_location(id, locations_.get(LOCAL_ID));
    }
    // Without an account the built-in cloud cannot be listed, so a pane standing there falls back
    // to the local drive. If the session moves nothing, the right pane starts on the cloud and
    // ends here on the local drive, like the left one.
    if (!b2_configured_) {
        catalogue_->set_unavailable(CLOUD_ID, true);
        for (const PaneId id : BOTH_PANES) {
            if (pane(id).state().location.id() == CLOUD_ID)
                set_location(id, locations_.get(LOCAL_ID));
        }
    }
    // The selectors and listings come last, when both panes have their final locations. As
    // set_location lists nothing, the fallbacks above start no listing that would be thrown away
    // at once.
    _sync_selectors();
    listing_display_->refresh_all();

    // release() ends the unique_ptr's ownership; setParent then makes the window the owner, as it
    // is for the default service.
    discovery_ = services.discovery ? services.discovery.release() : new DiscoveryService;
    discovery_->setParent(this);
    connect(discovery_, &AbstractDiscoveryService::completed, this, &Wayfold::apply_discovered_locations);
    // With the window as context, the timer does nothing once the window is destroyed. The test
    // inside covers the other case: a shutdown that completes within the 250 ms while the window
    // still exists.
    QTimer::singleShot(DISCOVERY_START_DELAY, this, [this] {
        if (!shutdown_.complete())
            discovery_->start();
    });
    show_onboarding();
}

// A listing may have started after a confirmed close (a late result that
// moved a pane), so whatever is still held is waited for here too.
Wayfold::~Wayfold()
{
    // A save still running is cancelled, not only waited for.
    cloud_edits_->stop();
    studio_hosting_->downloads().stop();
    // The threads have to end inside this body. After it the members are destroyed, and then the
    // child objects in the base destructors, while a running job could still report to either.
    stop_background_jobs(_background_jobs());
    // The tables and frames outlive this part of the window while its base
    // is destroyed; they must not call into it then.
    for (const PaneId id : BOTH_PANES) {
        table(id)->set_host(nullptr);
        pane(id).frame()->set_drag_state(nullptr);
    }
}

std::shared_ptr<StorageProvider> Wayfold::provider(PaneId pane)
{
    return provider_for_location(this->pane(pane).state().location);
}

std::shared_ptr<StorageProvider> Wayfold::provider_for_location(const Location& location)
{
    return providers_.shared(location);
}

QString Wayfold::local_root(PaneId pane) const
{
    const Location& location = this->pane(pane).state().location;
    return location.is_local() ? location.root() : locations_.get(LOCAL_ID).root();
}

FolderSnapshot Wayfold::snapshot(PaneId pane) const
{
    return this->pane(pane).snapshot();
}

ui::DraggableTableWidget* Wayfold::table(PaneId pane) const
{
    return this->pane(pane).table();
}

// Usable only after the constructor has filled panes_; until then the pointer behind the reference
// is null.
ExplorerPane& Wayfold::pane(PaneId pane)
{
    return *panes_[pane == PaneId::Left ? 0 : 1];
}

const ExplorerPane& Wayfold::pane(PaneId pane) const
{
    return *panes_[pane == PaneId::Left ? 0 : 1];
}

void Wayfold::set_location(PaneId pane, const Location& location)
{
    // The built-in cloud is compared as a whole location, not by its id alone. The check comes
    // before any change, so a refused location leaves the registry and the pane as they were.
    if (location.is_cloud() && location != locations_.get(CLOUD_ID) && !is_connection_location_id(location.id()))
        throw ValueError(QStringLiteral("Only the existing Halvorn location is supported"));
    locations_.add(location);
    // The fresh request id makes results of a listing still running for the old folder out of
    // date, so they are not applied to the new one.
    this->pane(pane).show_location(location, listings_->next_request_id());
    search(pane).stop_superseded();
}

QString Wayfold::_join(const QStringList& parts)
{
    return join_provider_path(parts);
}

void Wayfold::show_status(const QString& text, ui::StatusKind kind)
{
    status_label->show_message(text, kind);
    status_label->setToolTip(ui::plain_tool_tip(text));
    // A success message also ends an earlier hold: after a failure and then a success, the next
    // listing text may take the line.
    status_held_ = kind != ui::StatusKind::success;
}

void Wayfold::show_held_status(const QString& text, ui::StatusKind kind)
{
    show_status(text, kind);
    // Set after show_status, which would have cleared the flag for a success message.
    status_held_ = true;
}

void Wayfold::show_listing_status(PaneId pane, const QString& text, ui::StatusKind kind)
{
    // Kept even when it is not shown. If the right pane finishes while the left is active, its
    // text waits in slot 1 and can appear once that pane is active.
    listing_statuses_[pane == PaneId::Left ? 0 : 1] = {text, kind};
    if (pane == active_pane_ && !status_held_)
        show_active_listing_status();
}

void Wayfold::show_active_listing_status()
{
    const ListingNotice& shown = listing_statuses_[active_pane_ == PaneId::Left ? 0 : 1];
    // No listing text has been reported for this pane yet, so the line keeps what it shows.
    if (shown.text.isEmpty())
        return;
    // Written to the label directly: show_status would mark a listing's warning as held and so
    // block the listing texts that follow.
    status_label->show_message(shown.text, shown.kind);
    status_label->setToolTip(ui::plain_tool_tip(shown.text));
}

void Wayfold::release_held_status()
{
    // Without a hold the line is left alone, so a click does not wipe a success message.
    if (status_held_) {
        status_held_ = false;
        show_active_listing_status();
    }
    // Runs on each press, whether or not a message was held.
    operation_panel_->dismiss_stopped();
}

// This and the progress functions below pass their arguments on unchanged. operation_panel_ is
// null until the constructor body builds it, so no part may report progress before then.
void Wayfold::begin_operation_progress(const QString& name)
{
    operation_panel_->begin_operation_progress(name);
}

void Wayfold::update_operation_progress(const QString& name, int percent)
{
    operation_panel_->update_operation_progress(name, percent);
}

void Wayfold::show_operation_progress(const QString& name, int percent)
{
    operation_panel_->show_operation_progress(name, percent);
}

void Wayfold::update_operation_bytes(const QString& name, qint64 done, qint64 total)
{
    operation_panel_->update_operation_bytes(name, done, total);
}

void Wayfold::finish_operation_progress(bool ok, const QString& name)
{
    operation_panel_->finish_operation_progress(ok, name);
}

void Wayfold::cancel_active_process()
{
    operation_panel_->cancel_active_process();
}

void Wayfold::set_operation_cancel_callback(CancelFunction cancel)
{
    operation_panel_->set_operation_cancel_callback(std::move(cancel));
}

}  // namespace cvn
