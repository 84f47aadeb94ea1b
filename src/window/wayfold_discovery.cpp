// Discovered folders and drives in the window: what discovery reports joins
// the registry, what it stops reporting becomes unavailable, and the status
// words the Locations dialog shows.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "storage/connections/connection_error.h"

#include <algorithm>

namespace cvn {
namespace {

// Keeps the registry, the unavailable set and the panes in step with discovery. rescan_locations
// raises discovery_running_ and starts a run; apply_discovered_locations merges the result, lowers
// the flag, retries held pane restores and empties panes whose place is gone. location_status
// reads the same flag and set, so the methods that change them also update the dialogs.
const QString CHECKING = QStringLiteral("Checking…");

// Locations discovery neither reports nor withdraws.
bool kept_by_the_user(const Location& location, const std::optional<Location>& backup)
{
    return (backup && location == *backup) || location.id().startsWith(QLatin1String("manual:"))
        || location.id().startsWith(QLatin1String("saved:"));
}

}  // namespace

// The first matching test wins, so order matters: a "manual:" location in the unavailable set
// reads "Unavailable", not "Configured (checked when opened)".
QString Wayfold::location_status(const Location& location) const
{
    if (is_connection_location_id(location.id())) {
        const QString status = connection_store_->status(location.root());
        return status.isEmpty() ? QString::fromLatin1(STATUS_OFFLINE) : status;
    }
    if (location.id() == CLOUD_ID) {
        const bool listing = std::any_of(BOTH_PANES.begin(), BOTH_PANES.end(), [this](PaneId pane) {
            const ExplorerPane& shown = this->pane(pane);
            return shown.state().location.id() == CLOUD_ID && listings_->workers().contains(shown.request_id());
        });
        // A stored "Checking…" with no cloud listing still running would never change, so it is
        // answered by whether the cloud is configured.
        if (b2_status_ == CHECKING && !listing)
            return b2_configured_ ? QStringLiteral("Not checked") : QStringLiteral("Not configured");
        return b2_status_;
    }
    if (unavailable_locations_.contains(location.id()))
        return QStringLiteral("Unavailable");
    if (location.id().startsWith(QLatin1String("manual:")))
        return QStringLiteral("Configured (checked when opened)");
    return discovery_running_ ? CHECKING : QStringLiteral("Available");
}

void Wayfold::toggle_location_hidden(const QString& location_id)
{
    // remove() returns false for an id that was not hidden, so one call both tests and unhides;
    // only then is the id inserted.
    if (!preferences_.hidden.remove(location_id))
        preferences_.hidden.insert(location_id);
    static_cast<void>(preferences_.save());
    _sync_selectors();
    update_location_dialogs();
}

void Wayfold::rescan_locations()
{
    if (discovery_running_)
        return;
    // Raised before the dialogs update, so they read "Checking…", and before start(), so it cannot
    // overwrite the end of a run.
    discovery_running_ = true;
    update_location_dialogs();
    discovery_->start();
    for (const PaneId pane : BOTH_PANES) {
        if (this->pane(pane).state().location.is_cloud())
            refresh_pane(pane);
    }
}

void Wayfold::apply_discovered_locations(const QList<Location>& reported)
{
    // "/" is always there: a run that missed it (a failed run reports
    // nothing) must not blank the local drive.
    QSet<QString> reported_ids{QString::fromLatin1(LOCAL_ID), QString::fromLatin1(CLOUD_ID)};
    for (const Location& location : reported) {
        if (location.id() == QLatin1String(LOCAL_ID) || location.id() == QLatin1String(CLOUD_ID))
            continue;
        try {
            // The id counts as reported only after the update succeeds; a throw leaves it out, and
            // the loop below may then mark it unavailable.
            locations_.update_metadata(location);
            reported_ids.insert(location.id());
        } catch (const std::exception&) {
            // The id is bound to another root or backend here: not this place.
        }
    }
    for (const Location& location : locations_.values()) {
        // With A and B registered as discovered folders and only A reported, A leaves the
        // unavailable set and B enters it.
        if (!location.is_local() || kept_by_the_user(location, offline_backup_location_))
            continue;
        if (reported_ids.contains(location.id()))
            unavailable_locations_.remove(location.id());
        else
            unavailable_locations_.insert(location.id());
    }
    discovery_running_ = false;

    // Restores follow the merge so that a record can name a location this run has just reported.
    const QMap<PaneId, PaneRecord> held = pane_restore_.take_pending_restore();
    for (auto record = held.cbegin(); record != held.cend(); ++record) {
        const PaneId pane = record.key();
        const PaneState& state = this->pane(pane).state();
        const bool right_default = pane == PaneId::Right && b2_configured_;
        const QString default_id = QString::fromLatin1(right_default ? CLOUD_ID : LOCAL_ID);
        // Only a pane still at its default location with an empty path is restored; one that has
        // since moved keeps its place.
        if (state.location.id() != default_id || !state.path.isEmpty())
            continue;
        if (pane_restore_.restore_pane(pane, *record) && this->pane(pane).state().location.id() == record->location_id)
            refresh_pane(pane);
    }

    for (const PaneId pane : BOTH_PANES) {
        ExplorerPane& shown = this->pane(pane);
        if (!shown.state().location.is_local() || !unavailable_locations_.contains(shown.state().location.id()))
            continue;
        // Awaiting a fresh id first makes the running listing a superseded one, so its late rows
        // cannot refill the emptied table.
        shown.await(listings_->next_request_id());
        listings_->cancel_superseded(pane);
        shown.table()->setRowCount(0);
        shown.table()->setEnabled(true);
        shown.table()->setEmptyMessage(QStringLiteral("This location is currently unavailable."));
    }
    _sync_selectors();
    update_location_dialogs();
}

}  // namespace cvn
