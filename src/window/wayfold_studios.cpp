// The window as the Studios' host: its Studio operations go to the
// StudioHosting part, which reaches the panes, the status line and the
// downloads through the hooks built here.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "storage/connections/connection_kinds.h"
#include "window/studio_host/studio_kinds.h"

#include <QThread>

namespace cvn {

// Copies the widget pointers as they stand at the call, so it has to run after the base class has
// built the window; before that they are still null. Each launcher pairs a Studio kind with the
// button that stands for it.
StudioHostingWidgets Wayfold::studio_hosting_widgets()
{
    // Designated initializers have to follow the order in which the struct declares its members,
    // so a new field goes in at its declared place.
    return {.window = this,
            .right_pane_stack = right_pane_stack,
            .right_explorer_page = right_explorer_page,
            .launchers = {{CONVERT_KIND, btn_document_tool},
                          {IMAGE_KIND, btn_image_tool},
                          {EDIT_KIND, btn_edit_tool},
                          {ZIP_KIND, btn_archive_tool},
                          {CALC_KIND, btn_calc_tool}},
            .artwork = &artwork()};
}

// The lambdas capture `this`, so the hooks must not be called once the window is gone. They read
// the window at each call: `dark_mode` and `active_pane` give the value of that moment, not the
// one from when the hooks were built.
StudioHostingHooks Wayfold::studio_hosting_hooks()
{
    return {
        .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
        .dark_mode = [this] { return dark_mode; },
        .pane_state = [this](PaneId id) -> const PaneState& { return pane(id).state(); },
        .active_pane = [this] { return active_pane_; },
        .selected_items = [this](PaneId id) { return selected_items(id); },
        .opened_path = [this](PaneId id, const QTableWidgetItem& cell) { return opened_path(id, cell); },
        .refresh_pane = [this](PaneId id) { refresh_pane(id); },
        .connection_access = [this](const Location& location) { return named_connection_access(location); },
        .read_only_connection = [this](PaneId id) { return read_only_connection(id); },
        .install_drop = [this](StudioPanel* studio) { install_studio_drop(studio, *this); },
        .start_download = [this](const StudioDownload& download) { return start_studio_download(download); },
    };
}

void Wayfold::open_document_tool(const QStringList& paths)
{
    studio_hosting_->show_welcome(CONVERT_KIND, paths);
}

void Wayfold::open_image_tool(const QStringList& paths)
{
    studio_hosting_->show_welcome(IMAGE_KIND, paths);
}

void Wayfold::open_pdf_edit_tool(const QStringList& paths)
{
    studio_hosting_->show_welcome(EDIT_KIND, paths);
}

void Wayfold::open_calc_tool()
{
    studio_hosting_->show_welcome(CALC_KIND);
}

void Wayfold::open_zip_tool()
{
    studio_hosting_->show_welcome(ZIP_KIND);
}

bool Wayfold::close_active_studio()
{
    return studio_hosting_->close_active_studio();
}

StudioPanel* Wayfold::active_studio_window() const
{
    return studio_hosting_->active_studio();
}

void Wayfold::open_in_studio(PaneId pane, const QTableWidgetItem& cell, const QString& kind)
{
    studio_hosting_->open_in_studio(pane, cell, kind);
}

void Wayfold::add_dropped_studio_sources(StudioPanel* studio, const QList<DropSource>& sources)
{
    studio_hosting_->add_dropped_studio_sources(studio, sources);
}

// The callback is taken by value and moved on, so it is spent here after the call.
void Wayfold::studio_left_sources(QObject* owner, const QStringList& suffixes,
                                  std::function<void(const QStringList& paths)> callback, bool single, bool batch)
{
    studio_hosting_->studio_left_sources(owner, suffixes, std::move(callback), single, batch);
}

void Wayfold::add_explorer_selection_to_studio(StudioPanel* studio, const QString& kind,
                                               const std::optional<QList<PaneRow>>& selected)
{
    studio_hosting_->add_explorer_selection_to_studio(studio, kind, selected);
}

std::optional<ui::StudioOutputLocation> Wayfold::document_output_location_from_left_pane()
{
    return studio_hosting_->document_output_location_from_left_pane();
}

std::optional<ui::StudioOutputLocation> Wayfold::studio_output_location_from_left_pane(bool allow_named_cloud)
{
    return studio_hosting_->studio_output_location_from_left_pane(allow_named_cloud);
}

void Wayfold::refresh_studio_output_location(const Location& location, const QString& relative)
{
    studio_hosting_->refresh_studio_output_location(location, relative);
}

const PaneState& Wayfold::pane_state(PaneId id) const
{
    return pane(id).state();
}

// The builder captures its own copy of `providers_` and not `this`, so running it does not reach
// back into the window, and assigning `providers_` later leaves a builder already handed out as it
// was.
ProviderFactory::Builder Wayfold::job_providers() const
{
    return [providers = providers_](const Location& location) { return providers.create(location); };
}

OpenCloudFileWorker* Wayfold::start_studio_download(const StudioDownload& download)
{
    // A preview copy: no edit folder, and not the one open the panes wait for.
    return opener_->start_download(download.location, download.cloud_path, download.name);
}

// True means that the pane shows a named connection, even a writable one; the access mode only
// picks the text. A true result has already put a warning in the status line, so a caller can
// simply stop, and any other location returns false without a message.
bool Wayfold::read_only_connection(PaneId pane)
{
    // `this->` is needed because the parameter hides the method of the same name.
    const Location& location = this->pane(pane).state().location;
    if (!is_connection_location_id(location.id()))
        return false;
    show_status(named_connection_access(location).writable()
                    ? QStringLiteral("Use this connection’s file context menu for uploads, folders, rename and Cloud Trash.")
                    : QStringLiteral("This connection supports read-only browsing and downloading. Remote files are unchanged."),
                ui::StatusKind::warning);
    return true;
}

// Reads the stored entry afresh at each call, so a changed access mode or a disconnect counts from
// the next query on.
NamedConnectionAccess Wayfold::named_connection_access(const Location& location) const
{
    const std::optional<ConnectionEntry> entry = connection_store_->entry(location.root());
    // The root may name a connection that the store does not hold; the caller then gets a
    // default-constructed access instead of an error.
    if (!entry)
        return {};
    const QString provider = entry->value(QStringLiteral("provider"));
    // The values are matched by position, so their order is part of the contract with
    // NamedConnectionAccess. The bucket flag is stored as text and only the exact "true" sets it:
    // "True", "1" or a missing value does not.
    return {entry->value(QStringLiteral("access_mode")), provider, entry->disconnected,
            entry->value(QStringLiteral("all_buckets")) == QLatin1String("true"), is_object_kind(provider)};
}

}  // namespace cvn
