#include "window/wayfold.h"

#include "cvn/errors.h"
#include "cvn/file_types.h"
#include "cvn/platform/auto_launch.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/message_box_prompts.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/toggle_switch.h"
#include "window/auto_launch_switch.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>

namespace cvn {
namespace {

std::unique_ptr<platform::AutoLaunchBackend> take_auto_launch(WayfoldServices& services)
{
    if (services.auto_launch)
        return std::move(services.auto_launch);
    return std::make_unique<platform::UnsupportedAutoLaunch>();
}

std::function<bool(const QString&, const QStringList&)> take_launcher(WayfoldServices& services)
{
    if (services.launch_detached)
        return std::move(services.launch_detached);
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

PaneState initial_pane(const Location& location, ui::DraggableTableWidget* table)
{
    PaneState state;
    state.provider = location.backend();
    state.location = location;
    state.table = table;
    return state;
}

}  // namespace

Wayfold::Wayfold(WayfoldServices services, QWidget* parent)
    : WayfoldUI(parent),
      prompts(std::make_unique<ui::MessageBoxPrompts>(this)),
      file_types(new FileTypeLabels(this)),
      locations(services.account.username),
      providers(services.account, services.cloud_provider,
                services.listing_provider ? services.listing_provider : ProviderFactory::builtin(services.account)),
      preferences(services.preferences_path),
      account_(services.account),
      launch_detached_(take_launcher(services)),
      command_line_(std::move(services.command_line)),
      stop_save_back_(std::move(services.stop_save_back)),
      wait_discovery_(std::move(services.wait_discovery))
{
    register_listing_types();
    _register_offline_backup();
    _register_manual_locations();

    dark_mode = preferences.dark_mode;
    btn_darkmode->setChecked(dark_mode);
    // Built before the switch is wired to anything, so its start state writes nothing.
    windows_startup = new AutoLaunchSwitch(
        btn_windows_startup, auto_launch_label, take_auto_launch(services),
        [this](const QString& title, const QString& text) { prompts->warning(title, text); }, this);
    set_branding_dark_mode(dark_mode);
    set_color_preset(preferences.color_preset, false);

    b2_configured = account_.configured();
    b2_status = b2_configured ? QStringLiteral("Not checked") : QStringLiteral("Not configured");
    panes.emplace(QLatin1String(LEFT_PANE), initial_pane(locations.get(LOCAL_ID), local_list));
    panes.emplace(QLatin1String(RIGHT_PANE), initial_pane(locations.get(CLOUD_ID), cloud_list));

    operation_panel = new OperationProgressPanel(
        {operation_label, operation_eta_label, operation_progress, btn_cancel_process},
        {.set_processing = [this](bool processing) { status_label->set_processing(processing); },
         .show_status = [this](const QString& text) { show_status(text); },
         .transfer_active = [this] { return active_transfer != nullptr; },
         .cloud_open_cancel = {}},
        this);

    bind_events();
    disable_unbuilt_commands();
    // The frames show the active pane from the start, not only after the first click.
    set_active_pane(active_pane);

    for (auto& [pane, state] : panes) {
        if (preferences.removed_locations.contains(state.location.id()))
            set_location(pane, locations.get(LOCAL_ID));
    }
    if (!b2_configured) {
        unavailable_locations.insert(CLOUD_ID);
        for (auto& [pane, state] : panes) {
            if (state.location.id() == CLOUD_ID)
                set_location(pane, locations.get(LOCAL_ID));
        }
    }
    _sync_selectors();
    refresh_all();
}

// A listing may have started after a confirmed close (a late result that
// moved a pane), so whatever is still held is waited for here too.
Wayfold::~Wayfold()
{
    stop_background_jobs(_background_jobs());
}

std::shared_ptr<StorageProvider> Wayfold::provider(const QString& pane)
{
    return provider_for_location(panes.at(pane).location);
}

std::shared_ptr<StorageProvider> Wayfold::provider_for_location(const Location& location)
{
    return providers.shared(location);
}

QString Wayfold::local_root(const QString& pane) const
{
    const Location& location = panes.at(pane).location;
    return location.is_local() ? location.root() : locations.get(LOCAL_ID).root();
}

FolderSnapshot Wayfold::snapshot(const QString& pane) const
{
    return FolderSnapshot::from_state(panes.at(pane));
}

ui::DraggableTableWidget* Wayfold::table(const QString& pane) const
{
    return panes.at(pane).table;
}

void Wayfold::set_location(const QString& pane, const Location& location)
{
    // Named connections join with the connection store; until then the
    // built-in cloud is the only cloud location a pane may show.
    if (location.is_cloud() && location != locations.get(CLOUD_ID))
        throw ValueError(QStringLiteral("Only the existing Halvorn location is supported"));
    locations.add(location);
    PaneState& state = panes.at(pane);
    state.location = location;
    state.provider = location.backend();
    state.path.clear();
    state.search_query.clear();
    state.list_request_id = ++_list_request_id;
    state.saved_cloud_target.reset();
    state.selected_saved_id.reset();
}

QString Wayfold::_join(const QStringList& parts)
{
    return join_provider_path(parts);
}

QString Wayfold::format_size(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("-");
    static const char* const UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    constexpr int LAST_UNIT = 4;
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < LAST_UNIT) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(UNITS[unit]);
}

QLineEdit* Wayfold::search_box(const QString& pane) const
{
    return pane == QLatin1String(LEFT_PANE) ? local_search : cloud_search;
}

ui::ElidedPathLabel* Wayfold::path_label(const QString& pane) const
{
    return pane == QLatin1String(LEFT_PANE) ? lbl_local_path : lbl_cloud_path;
}

QPushButton* Wayfold::up_button(const QString& pane) const
{
    return pane == QLatin1String(LEFT_PANE) ? btn_local_back : btn_cloud_back;
}

ui::LocationSelector* Wayfold::selector(const QString& pane) const
{
    return pane == QLatin1String(LEFT_PANE) ? local_selector : cloud_selector;
}

void Wayfold::show_status(const QString& text)
{
    status_label->setText(text);
    status_label->setToolTip(ui::plain_tool_tip(text));
}

void Wayfold::clear_search_box(const QString& pane)
{
    QLineEdit* box = search_box(pane);
    const QSignalBlocker quiet(box);
    box->clear();
}

void Wayfold::begin_operation_progress(const QString& name)
{
    operation_panel->begin_operation_progress(name);
}

void Wayfold::update_operation_progress(const QString& name, int percent)
{
    operation_panel->update_operation_progress(name, percent);
}

void Wayfold::show_operation_progress(const QString& name, int percent)
{
    operation_panel->show_operation_progress(name, percent);
}

void Wayfold::update_operation_bytes(const QString& name, qint64 done, qint64 total)
{
    operation_panel->update_operation_bytes(name, done, total);
}

void Wayfold::finish_operation_progress(bool ok, const QString& name)
{
    operation_panel->finish_operation_progress(ok, name);
}

void Wayfold::cancel_active_process()
{
    operation_panel->cancel_active_process();
}

void Wayfold::set_operation_cancel_callback(CancelFunction cancel)
{
    operation_panel->set_operation_cancel_callback(std::move(cancel));
}

}  // namespace cvn
