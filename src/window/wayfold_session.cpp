// The session the window leaves behind: its size and state, the theme and
// where each pane was, for the next start to open again.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"

#include <QDir>

namespace cvn {

void Wayfold::save_session()
{
    preferences_.dark_mode = dark_mode;
    preferences_.window_maximized = isMaximized();
    preferences_.window_size = isMaximized() ? normalGeometry().size() : size();
    for (const PaneId pane : BOTH_PANES) {
        const PaneState& state = this->pane(pane).state();
        // The backup stands in for the live cloud only while it cannot be
        // reached; the next start tries the live cloud at the same folder.
        const Location& location = shows_offline_backup(pane) ? locations_.get(CLOUD_ID) : state.location;
        preferences_.last_panes.insert(pane_name(pane),
                                      {location.id(), location.backend(), location.root(), state.path});
    }
    session_save_failed_ = !preferences_.save();
    if (session_save_failed_)
        show_status(QStringLiteral("CVN could not save display preferences. Check folder permissions."),
                    ui::StatusKind::failure);
}

void Wayfold::load_session()
{
    if (preferences_.window_size)
        resize_to_available_screen(preferences_.window_size->width(), preferences_.window_size->height());
    for (const PaneId pane : BOTH_PANES) {
        const auto record = preferences_.last_panes.constFind(pane_name(pane));
        if (record == preferences_.last_panes.cend() || _restore_pane(pane, *record))
            continue;
        // Discovered locations are registered only once discovery reports them.
        if (record->location_id != QLatin1String(LOCAL_ID) && record->location_id != QLatin1String(CLOUD_ID))
            pending_pane_restore_.insert(pane, *record);
    }
}

bool Wayfold::_restore_pane(PaneId pane, const PaneRecord& record)
{
    const QString& id = record.location_id;
    if (preferences_.removed_locations.contains(id) || !locations_.contains(id))
        return false;
    const Location location = locations_.get(id);
    if (location.backend() != record.backend || location.root() != record.root)
        return false;
    if (id == QLatin1String(CLOUD_ID) && !b2_configured_)
        return false;
    const QString path = trimmed_provider_path(record.path);
    if (location.is_local()) {
        const QString folder = absolute_normalized_path(QDir(location.root()).filePath(path));
        // A folder on a hung mount costs the start-up the check's deadline, no more.
        if (!_path_within(folder, location.root()) || !start_folder_check_(folder))
            return false;
    }
    PaneState& state = this->pane(pane).state();
    state.provider = location.backend();
    state.location = location;
    state.path = path;
    return true;
}

}  // namespace cvn
