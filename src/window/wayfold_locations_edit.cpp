// Changes to the catalogue: folders the user adds and removes, and
// discovered, built-in or backup locations taken out of it.
#include "window/wayfold.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/platform/platform_texts.h"
#include "storage/discovery/environment.h"
#include "storage/discovery/path_expansion.h"

namespace cvn {
namespace {

const QString MANUAL_PREFIX = QStringLiteral("manual:");
const QString LOCATION_CHANGE_NOT_SAVED =
    QStringLiteral("Could not save the location change. Check folder permissions.");

// Removed elsewhere: the connections and saved folders by their own buttons,
// the local drive never.
bool has_own_removal(const QString& location_id)
{
    return location_id == QLatin1String(LOCAL_ID) || is_connection_location_id(location_id)
        || location_id.startsWith(QLatin1String("saved:"));
}

}  // namespace

void Wayfold::save_preferences_or_restore(Preferences before, const QString& failure)
{
    if (preferences_.save())
        return;
    preferences_ = std::move(before);
    throw OperationError(failure);
}

void Wayfold::move_panes_to_local_drive(const QString& location_id)
{
    for (const PaneId id : BOTH_PANES) {
        if (pane(id).state().location.id() != location_id)
            continue;
        set_location(id, locations_.get(LOCAL_ID));
        pane(id).clear_search_box();
        refresh_pane(id);
    }
}

Location Wayfold::add_manual_location(const QString& path, const QString& name)
{
    if (preferences_.manual_locations.size() >= MAX_MANUAL_LOCATIONS)
        throw ValueError(QStringLiteral("Too many user-added locations"));
    // What a load would drop ("Invalid root" for a root too long to load
    // back) is refused here, so the next start keeps what was added.
    const ManualLocation entry = checked_manual_location(name, expand_path(path, Environment::system()));
    const Location location = _manual_location(entry);
    if (locations_.contains(location.id()))
        throw ValueError(QStringLiteral("This folder is already in the location list"));

    Preferences before = preferences_;
    preferences_.manual_locations.append(entry);
    save_preferences_or_restore(std::move(before),
                                QStringLiteral("Could not save the location. Check folder permissions."));
    locations_.add(location);
    _sync_selectors();
    update_location_dialogs();
    return location;
}

void Wayfold::remove_manual_location(const QString& location_id)
{
    if (!location_id.startsWith(MANUAL_PREFIX))
        throw ValueError(QStringLiteral("Only user-added locations can be removed here"));
    Preferences before = preferences_;
    preferences_.manual_locations.removeIf(
        [&](const ManualLocation& entry) { return _manual_location(entry).id() == location_id; });
    preferences_.hidden.remove(location_id);
    save_preferences_or_restore(std::move(before), LOCATION_CHANGE_NOT_SAVED);

    move_panes_to_local_drive(location_id);
    locations_.remove(location_id);
    unavailable_locations_.remove(location_id);
    _sync_selectors();
    update_location_dialogs();
}

void Wayfold::remove_location_entry(const QString& location_id)
{
    if (location_id.startsWith(MANUAL_PREFIX)) {
        remove_manual_location(location_id);
        return;
    }
    if (has_own_removal(location_id))
        throw ValueError(QStringLiteral("Use the separate cloud or saved-location removal button. %1 cannot be "
                                        "removed.")
                             .arg(QLatin1String(platform::LOCAL_DRIVE_TEXT)));
    const bool backup = offline_backup_location_ && offline_backup_location_->id() == location_id;
    Preferences before = preferences_;
    if (backup)
        preferences_.offline_backup_root.clear();
    else
        preferences_.removed_locations.insert(location_id);
    save_preferences_or_restore(std::move(before), LOCATION_CHANGE_NOT_SAVED);

    move_panes_to_local_drive(location_id);
    // Any other removed location stays registered, out of every list, so
    // nothing restores a pane onto it.
    if (backup) {
        locations_.remove(location_id);
        offline_backup_location_.reset();
    }
    _sync_selectors();
    update_location_dialogs();
}

}  // namespace cvn
