/*
 * Puts saved pane records back into the panes' state. Each record is checked against the registry,
 * the removed locations and, for a local location, the disk. One that fails is dropped if it is on
 * the local drive or the built-in cloud, and otherwise waits until it is taken or dropped.
 */
#include "window/locations/pane_restore.h"

#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "cvn/pane_state.h"
#include "cvn/provider_paths.h"

#include <QDir>

#include <utility>

namespace cvn {

PaneRestore::PaneRestore(PaneRestoreHooks hooks) : hooks_(std::move(hooks)) {}

void PaneRestore::restore_panes(const QMap<QString, PaneRecord>& last_panes)
{
    for (const PaneId pane : BOTH_PANES) {
        const auto record = last_panes.constFind(pane_name(pane));
        // Relies on short-circuiting: without a record there is nothing to restore or to hold.
        if (record == last_panes.cend() || restore_pane(pane, *record))
            continue;
        // Discovered locations are registered only once discovery reports them.
        if (record->location_id != QLatin1String(LOCAL_ID) && record->location_id != QLatin1String(CLOUD_ID))
            pending_pane_restore_.insert(pane, *record);
    }
}

bool PaneRestore::restore_pane(PaneId pane, const PaneRecord& record)
{
    const QString& id = record.location_id;
    const LocationRegistry& locations = hooks_.locations();
    if (hooks_.preferences().removed_locations.contains(id) || !locations.contains(id))
        return false;
    const Location location = locations.get(id);
    // The same id may now stand for another place, where the saved path would mean something else.
    if (location.backend() != record.backend || location.root() != record.root)
        return false;
    if (id == QLatin1String(CLOUD_ID) && !hooks_.cloud_configured())
        return false;
    const QString path = trimmed_provider_path(record.path);
    if (location.is_local()) {
        // Normalizing resolves "..": under the root "/data", "../etc" becomes "/etc" and is
        // refused.
        const QString folder = absolute_normalized_path(QDir(location.root()).filePath(path));
        // A folder on a hung mount costs the start-up the check's deadline, no more.
        if (!local_path_within(folder, absolute_normalized_path(location.root())) || !hooks_.folder_exists(folder))
            return false;
    }
    // Written only after the last check, so a refusal leaves the pane untouched.
    PaneState& state = hooks_.pane_state(pane);
    state.provider = location.backend();
    state.location = location;
    state.path = path;
    return true;
}

QMap<PaneId, PaneRecord> PaneRestore::take_pending_restore()
{
    return std::exchange(pending_pane_restore_, {});
}

}  // namespace cvn
