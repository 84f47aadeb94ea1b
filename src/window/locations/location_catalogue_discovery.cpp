// Discovered folders and drives in the catalogue: what discovery reports joins
// the registry, what it stops reporting becomes unavailable, and the status
// words the Locations dialog shows.
#include "window/locations/location_catalogue.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "storage/connections/connection_error.h"
#include "window/locations/pane_restore.h"
#include "window/panes/explorer_pane.h"

namespace cvn {
namespace {

// Locations discovery neither reports nor withdraws.
bool kept_by_the_user(const Location& location, const std::optional<Location>& backup)
{
    // A "manual:" or "saved:" id comes from an entry the user made, so its absence from a report
    // says nothing about the folder. The backup is matched as a whole Location, not by its id
    // alone.
    return (backup && location == *backup) || location.id().startsWith(QLatin1String("manual:"))
        || location.id().startsWith(QLatin1String("saved:"));
}

}  // namespace

// The first test that fits wins, so the order matters: a "manual:" folder that is in
// unavailable_locations_ reads "Unavailable", not "Configured (checked when opened)".
QString LocationCatalogue::location_status(const Location& location) const
{
    if (is_connection_location_id(location.id())) {
        const QString status = hooks_.connection_status(location.root());
        return status.isEmpty() ? QString::fromLatin1(STATUS_OFFLINE) : status;
    }
    if (location.id() == CLOUD_ID)
        return hooks_.cloud_status();
    if (unavailable_locations_.contains(location.id()))
        return QStringLiteral("Unavailable");
    if (location.id().startsWith(QLatin1String("manual:")))
        return QStringLiteral("Configured (checked when opened)");
    return discovery_running_ ? QStringLiteral("Checking…") : QStringLiteral("Available");
}

// Returns whether the set changed: marking a location that is already marked, or clearing one that
// is not, gives false.
bool LocationCatalogue::set_unavailable(const QString& location_id, bool unavailable)
{
    if (!unavailable)
        return unavailable_locations_.remove(location_id);
    if (unavailable_locations_.contains(location_id))
        return false;
    unavailable_locations_.insert(location_id);
    return true;
}

void LocationCatalogue::rescan_locations()
{
    // The flag stays up until apply_discovered_locations clears it, so further requests in between
    // do nothing.
    if (discovery_running_)
        return;
    // Raised before the hooks run, so that dialogs refreshed by dialogs_changed already see a
    // running check.
    discovery_running_ = true;
    hooks_.dialogs_changed();
    hooks_.start_discovery();
    // Discovery decides only about local locations, so panes on a cloud location are listed again
    // directly.
    for (const PaneId pane : BOTH_PANES) {
        if (hooks_.pane(pane).state().location.is_cloud())
            hooks_.relist(pane);
    }
}

// Works in a fixed order: registry metadata, availability, held pane restores, then panes left on
// an unavailable folder. The later steps read what the earlier ones settled.
void LocationCatalogue::apply_discovered_locations(const QList<Location>& reported)
{
    // "/" is always there: a run that missed it (a failed run reports
    // nothing) must not blank the local drive.
    QSet<QString> reported_ids{QString::fromLatin1(LOCAL_ID), QString::fromLatin1(CLOUD_ID)};
    LocationRegistry& locations = hooks_.locations();
    for (const Location& location : reported) {
        if (location.id() == QLatin1String(LOCAL_ID) || location.id() == QLatin1String(CLOUD_ID))
            continue;
        try {
            // The id counts as reported only once the registry has accepted it; after a throw the
            // location already registered under that id is treated as not found.
            locations.update_metadata(location);
            reported_ids.insert(location.id());
        } catch (const std::exception&) {
            // The id is bound to another root or backend here: not this place.
        }
    }
    // Goes through the registry, not the report, so a folder known from an earlier run and missing
    // now is caught. It stays registered and only its availability changes.
    for (const Location& location : locations.values()) {
        if (!location.is_local() || kept_by_the_user(location, offline_backup_location_))
            continue;
        if (reported_ids.contains(location.id()))
            unavailable_locations_.remove(location.id());
        else
            unavailable_locations_.insert(location.id());
    }
    discovery_running_ = false;

    PaneRestore& restore = hooks_.pane_restore();
    const QMap<PaneId, PaneRecord> held = restore.take_pending_restore();
    for (auto record = held.cbegin(); record != held.cend(); ++record) {
        const PaneId pane = record.key();
        const PaneState& state = hooks_.pane(pane).state();
        const bool right_default = pane == PaneId::Right && hooks_.cloud_configured();
        const QString default_id = QString::fromLatin1(right_default ? CLOUD_ID : LOCAL_ID);
        // A held record applies only while the pane still stands at the root of its default
        // location. If the right pane defaults to the cloud and already shows a folder there, its
        // path is not empty and the record is passed over.
        if (state.location.id() != default_id || !state.path.isEmpty())
            continue;
        // `state` is a reference, so the second test sees the location after the restore.
        if (restore.restore_pane(pane, *record) && state.location.id() == record->location_id)
            hooks_.relist(pane);
    }

    // Runs after the restores, so it judges the location each pane ended up on. The pane keeps its
    // location and path; only the listing is emptied.
    for (const PaneId pane : BOTH_PANES) {
        ExplorerPane& shown = hooks_.pane(pane);
        if (!shown.state().location.is_local() || !unavailable_locations_.contains(shown.state().location.id()))
            continue;
        hooks_.drop_listing(pane);
        shown.table()->setRowCount(0);
        shown.table()->setEnabled(true);
        shown.table()->setEmptyMessage(QStringLiteral("This location is currently unavailable."));
    }
    changed();
}

}  // namespace cvn
