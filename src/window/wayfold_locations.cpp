// The window's user-added, saved and backup locations, its selectors and
// discovery's result, forwarded to its LocationCatalogue.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/location_selector.h"

#include <algorithm>

namespace cvn {

// Puts the location catalogue between the window's callers and its state. Calls come in through
// the forwarding methods and go to catalogue_, which uses these hooks to change the registry and
// preferences, move and relist panes, and ask for statuses. The window keeps that state, so both
// work on the same objects, and catalogue_ has to exist before any forwarder is called.
LocationCatalogueHooks Wayfold::location_catalogue_hooks()
{
    // These accessors return references, not copies: what the catalogue changes through them is
    // changed in the window at once.
    return {.locations = [this]() -> LocationRegistry& { return locations_; },
            .preferences = [this]() -> Preferences& { return preferences_; },
            .pane = [this](PaneId id) -> ExplorerPane& { return pane(id); },
            .set_location = [this](PaneId id, const Location& location) { set_location(id, location); },
            .relist = [this](PaneId id) { refresh_pane(id); },
            .prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .cloud_configured = [this] { return b2_configured_; },
            .start_folder_exists = [this](const QString& folder) { return start_folder_check_(folder); },
            .dialogs_changed = [this] { update_location_dialogs(); },
            .connection_status = [this](const QString& id) { return connection_store_->status(id); },
            .cloud_status =
                [this] {
                    // "Checking…" holds only while a pane's listing of the cloud runs.
                    const bool listing = std::any_of(BOTH_PANES.begin(), BOTH_PANES.end(), [this](PaneId id) {
                        // A pane counts only if it shows the cloud and the request it awaits now
                        // still has a worker; a worker left from an earlier request does not
                        // count.
                        const ExplorerPane& shown = pane(id);
                        return shown.state().location.id() == CLOUD_ID
                            && listings_->workers().contains(shown.request_id());
                    });
                    // With "Checking…" stored and both panes on local folders, listing is false
                    // and the answer is "Not checked" if the cloud is configured, else "Not
                    // configured". b2_status_ itself is left as it was.
                    if (b2_status_ == QStringLiteral("Checking…") && !listing)
                        return b2_configured_ ? QStringLiteral("Not checked") : QStringLiteral("Not configured");
                    return b2_status_;
                },
            .start_discovery = [this] { discovery_->start(); },
            .pane_restore = [this]() -> PaneRestore& { return pane_restore_; },
            .drop_listing =
                [this](PaneId id) {
                    // The order matters: the fresh id makes the pane's current listing superseded,
                    // and only then does the cancel apply to it. No new listing is started here,
                    // so the caller decides what the pane shows next.
                    pane(id).await(listings_->next_request_id());
                    listings_->cancel_superseded(id);
                }};
}

QList<Location> Wayfold::ordered_locations() const
{
    return catalogue_->ordered_locations();
}

QList<ui::SavedLocationOption> Wayfold::saved_location_options() const
{
    return catalogue_->saved_location_options();
}

Location Wayfold::add_manual_location(const QString& path, const QString& name)
{
    return catalogue_->add_manual_location(path, name);
}

void Wayfold::remove_manual_location(const QString& location_id)
{
    catalogue_->remove_manual_location(location_id);
}

void Wayfold::remove_location_entry(const QString& location_id)
{
    catalogue_->remove_location_entry(location_id);
}

void Wayfold::remove_saved_location(const QString& saved_id)
{
    catalogue_->remove_saved_location(saved_id);
}

void Wayfold::switch_location(PaneId pane, const QString& location_id)
{
    catalogue_->switch_location(pane, location_id);
}

void Wayfold::choose_offline_backup()
{
    catalogue_->choose_offline_backup();
}

QString Wayfold::location_status(const Location& location) const
{
    return catalogue_->location_status(location);
}

void Wayfold::toggle_location_hidden(const QString& location_id)
{
    catalogue_->toggle_location_hidden(location_id);
}

void Wayfold::rescan_locations()
{
    catalogue_->rescan_locations();
}

void Wayfold::apply_discovered_locations(const QList<Location>& reported)
{
    catalogue_->apply_discovered_locations(reported);
}

}  // namespace cvn
