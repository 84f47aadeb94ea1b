// Changes to the catalogue: folders the user adds and removes, discovered,
// built-in or backup locations taken out of it, and hidden ones.
#include "window/locations/location_catalogue.h"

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

Location LocationCatalogue::add_manual_location(const QString& path, const QString& name)
{
    Preferences& preferences = hooks_.preferences();
    if (preferences.manual_locations.size() >= MAX_MANUAL_LOCATIONS)
        throw ValueError(QStringLiteral("Too many user-added locations"));
    // What a load would drop ("Invalid root" for a root too long to load
    // back) is refused here, so the next start keeps what was added.
    const ManualLocation entry = checked_manual_location(name, expand_path(path, Environment::system()));
    const Location location = manual_location(entry);
    LocationRegistry& locations = hooks_.locations();
    if (locations.contains(location.id()))
        throw ValueError(QStringLiteral("This folder is already in the location list"));

    Preferences before = preferences;
    preferences.manual_locations.append(entry);
    save_preferences_or_restore(std::move(before),
                                QStringLiteral("Could not save the location. Check folder permissions."));
    locations.add(location);
    changed();
    return location;
}

void LocationCatalogue::remove_manual_location(const QString& location_id)
{
    if (!location_id.startsWith(MANUAL_PREFIX))
        throw ValueError(QStringLiteral("Only user-added locations can be removed here"));
    Preferences& preferences = hooks_.preferences();
    Preferences before = preferences;
    preferences.manual_locations.removeIf(
        [&](const ManualLocation& entry) { return manual_location(entry).id() == location_id; });
    preferences.hidden.remove(location_id);
    save_preferences_or_restore(std::move(before), LOCATION_CHANGE_NOT_SAVED);

    move_panes_to_local_drive(location_id);
    hooks_.locations().remove(location_id);
    unavailable_locations_.remove(location_id);
    changed();
}

void LocationCatalogue::remove_location_entry(const QString& location_id)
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
    Preferences& preferences = hooks_.preferences();
    Preferences before = preferences;
    if (backup)
        preferences.offline_backup_root.clear();
    else
        preferences.removed_locations.insert(location_id);
    save_preferences_or_restore(std::move(before), LOCATION_CHANGE_NOT_SAVED);

    move_panes_to_local_drive(location_id);
    // Any other removed location stays registered, out of every list, so
    // nothing restores a pane onto it.
    if (backup) {
        hooks_.locations().remove(location_id);
        offline_backup_location_.reset();
    }
    changed();
}

void LocationCatalogue::toggle_location_hidden(const QString& location_id)
{
    Preferences& preferences = hooks_.preferences();
    if (!preferences.hidden.remove(location_id))
        preferences.hidden.insert(location_id);
    static_cast<void>(preferences.save());
    changed();
}

}  // namespace cvn
