// The window's side of the pane listings: PaneListings runs them and the
// ListingDisplay shows them; this is what both need of the window.
#include "window/wayfold.h"

#include "cvn/location_ids.h"

#include <QPushButton>

namespace cvn {

// Joins the two halves of a pane listing. PaneListings runs the requests and, through the first
// set of hooks, hands each row and the final result to listing_display_; the display uses the
// second set to write outcomes back to the window. refresh_pane enters through the display, not
// through the listings. Both sets refer to the window's members at call time, so both objects must
// be in place before a listing starts.
PaneListingsHooks Wayfold::listings_hooks()
{
    return {.pane = [this](PaneId pane) -> ExplorerPane& { return this->pane(pane); },
            .fill_row = [this](PaneId pane, int row,
                               const ProviderItem& item) { listing_display_->fill_row(pane, row, item); },
            .done = [this](PaneId pane, const QString& path, qint64 request_id, bool ok,
                           const QVariant& result) { listing_display_->listing_done(pane, path, request_id, ok, result); },
            .show_status = [this](PaneId pane, const QString& text,
                                  ui::StatusKind kind) { show_listing_status(pane, text, kind); },
            .closing = [this] { return shutdown_.complete(); },
            .superseded = [this](PaneId pane) { search(pane).stop_superseded(); }};
}

// Outcomes go to different owners: the cloud's status to b2_status_, a connection's to
// connection_store_ and a location's availability to catalogue_. Writing one of them to the wrong
// place would leave the status shown for that location out of date.
ListingDisplayHooks Wayfold::listing_display_hooks()
{
    return {.pane = [this](PaneId pane) -> ExplorerPane& { return this->pane(pane); },
            .closing = [this] { return shutdown_.complete(); },
            .show_listing_status = [this](PaneId pane, const QString& text,
                                          ui::StatusKind kind) { show_listing_status(pane, text, kind); },
            .show_notice =
                [this](const QString& text, ui::StatusKind kind) {
                    // A message already held (a run's failure) stays in front of it.
                    if (!status_held_)
                        show_status(text, kind);
                },
            .location = [this](const QString& id) { return locations_.get(id); },
            .set_location = [this](PaneId pane, const Location& location) { set_location(pane, location); },
            .offline_backup = [this]() -> const std::optional<Location>& { return catalogue_->offline_backup_location(); },
            .cloud_configured = [this] { return b2_configured_; },
            .set_cloud_status = [this](const QString& status) { b2_status_ = status; },
            .disconnected =
                [this](const Location& location) {
                    // Anything that is not a connection answers false before the store is asked,
                    // since only a connection's root is used as a store key.
                    if (!is_connection_location_id(location.id()))
                        return false;
                    // A connection with no entry in the store also answers false, so only an entry
                    // explicitly marked disconnected counts.
                    const std::optional<ConnectionEntry> entry = connection_store_->entry(location.root());
                    return entry && entry->disconnected;
                },
            .set_connection_status = [this](const QString& connection_id,
                                            const QString& status) { connection_store_->set_status(connection_id, status); },
            .set_unavailable = [this](const QString& location_id,
                                      bool unavailable) { return catalogue_->set_unavailable(location_id, unavailable); },
            .sync_selectors = [this] { _sync_selectors(); },
            .update_location_dialogs = [this] { update_location_dialogs(); },
            .show_retry_cloud = [this](bool visible) { btn_retry_cloud->setVisible(visible); },
            .drop_pending_restore = [this](PaneId pane) { drop_pending_restore(pane); }};
}

void Wayfold::refresh_pane(PaneId pane)
{
    listing_display_->refresh_pane(pane);
}

// Reads the rows selected at the time of the call; the returned list does not follow later changes
// of selection.
QList<PaneRow> Wayfold::selected_items(PaneId pane) const
{
    return this->pane(pane).selected_rows();
}

}  // namespace cvn
