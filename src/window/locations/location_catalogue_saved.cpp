// Saving the folder a pane shows as one of the saved locations, removing
// saved locations (from the pane buttons or the Locations dialog) and opening
// one in a pane.
#include "window/locations/location_catalogue.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/prompts.h"
#include "window/open/cloud_copy_names.h"
#include "window/panes/explorer_pane.h"

#include <algorithm>

namespace cvn {
namespace {

const QString REMOVE_TITLE = QStringLiteral("Remove saved location");
const QString FILES_KEPT = QStringLiteral("The folder and its files were not deleted.");

// Returns a copy, so callers can go on using the entry after it has been taken out of the list.
std::optional<SavedEntry> entry_of(const QList<SavedEntry>& entries, const QString& id)
{
    const auto found =
        std::find_if(entries.cbegin(), entries.cend(), [&](const SavedEntry& entry) { return saved_id(entry) == id; });
    if (found == entries.cend())
        return std::nullopt;
    return *found;
}

}  // namespace

// An empty result means that no local folder can be named for the pane; save_current_location
// refuses it like a missing folder.
std::optional<QString> LocationCatalogue::local_folder_shown(PaneId pane) const
{
    const PaneState& state = hooks_.pane(pane).state();
    return local_path_under(state.location.root(), state.path);
}

// Every check comes before the first change, so a refusal, thrown as ValueError, leaves the
// preferences and the pane as they were.
QString LocationCatalogue::save_current_location(PaneId pane)
{
    const PaneState& state = hooks_.pane(pane).state();
    SavedEntry entry;
    if (state.location.is_cloud()) {
        // A location can be a cloud one without being the built-in one; only the id CLOUD_ID
        // passes.
        if (state.location.id() != CLOUD_ID)
            throw ValueError(QStringLiteral("Only live Halvorn folders can be saved from the cloud pane."));
        entry = normalize_saved_entry(SavedEntry{QLatin1String(CLOUD_BACKEND), state.path});
    } else {
        if (is_offline_backup(state.location))
            throw ValueError(QStringLiteral("The incomplete Halvorn offline backup cannot be saved as a location."));
        const std::optional<QString> folder = local_folder_shown(pane);
        const QString& backup_root = hooks_.preferences().offline_backup_root;
        // The location test above misses a backup folder reached by another way, such as browsing
        // down from the local drive, so the path itself is compared too. With no backup root set,
        // that comparison is skipped.
        if (folder
            && ((!backup_root.isEmpty() && path_within(*folder, backup_root))
                || path_within(*folder, preview_folder_path())))
            throw ValueError(QStringLiteral("Backup and temporary cloud download folders cannot be saved."));
        if (!folder || !folder_check_(*folder))
            throw ValueError(QStringLiteral("This local folder is unavailable. Open an existing folder first."));
        entry = normalize_saved_entry(SavedEntry{QLatin1String(LOCAL_BACKEND), *folder});
    }
    // Duplicates are found by the key of the normalized entry. This test comes before the limit,
    // so saving a known folder again with a full list reports the duplicate, not the limit.
    const QString key = saved_key(entry);
    Preferences& preferences = hooks_.preferences();
    if (std::any_of(preferences.saved_locations.cbegin(), preferences.saved_locations.cend(),
                    [&](const SavedEntry& saved) { return saved_key(saved) == key; }))
        throw ValueError(QStringLiteral("This folder is already in Saved locations."));
    if (preferences.saved_locations.size() >= MAX_SAVED_LOCATIONS)
        throw ValueError(QStringLiteral("You can save up to %1 locations. Remove one in Settings before saving "
                                        "another.")
                             .arg(MAX_SAVED_LOCATIONS));

    // Copied before the append, so that the save has the earlier preferences to go back to. The
    // other changes to the preferences here follow the same pattern.
    Preferences before = preferences;
    preferences.saved_locations.append(entry);
    save_preferences_or_restore(std::move(before),
                                QStringLiteral("Could not save this location. Check folder permissions."));
    const QString id = saved_id(entry);
    // Set after the save and before changed(), so what follows the change finds the pane already
    // pointing at its new entry.
    hooks_.pane(pane).state().selected_saved_id = id;
    changed();
    hooks_.show_status(QStringLiteral("Saved location: %1").arg(saved_label(entry)), ui::StatusKind::success);
    return id;
}

// Turns the exceptions of save_current_location into a message, so that none leaves the button's
// handler.
void LocationCatalogue::save_location_from_button(PaneId pane)
{
    try {
        // The id belongs to the entry just appended, which is why the lookup below is dereferenced
        // without a test.
        const QString id = save_current_location(pane);
        hooks_.prompts().information(QStringLiteral("Saved location"),
                              QStringLiteral("The folder path has been saved to Saved locations in the dropdown "
                                             "list:\n\n%1")
                                  .arg(saved_place(*entry_of(hooks_.preferences().saved_locations, id))));
    } catch (const std::exception& error) {
        hooks_.prompts().information(QStringLiteral("Save location"), QString::fromUtf8(error.what()));
    }
}

void LocationCatalogue::remove_current_saved_location(PaneId pane)
{
    const std::optional<QString> id = current_saved_location_id(pane);
    if (!id) {
        hooks_.prompts().information(REMOVE_TITLE, QStringLiteral("This folder is not in Saved locations."));
        return;
    }
    // The text is taken now because the entry can no longer be looked up once it is removed.
    const QString place = saved_place(*entry_of(hooks_.preferences().saved_locations, *id));
    try {
        remove_saved_location(*id);
    } catch (const std::exception& error) {
        hooks_.prompts().warning(REMOVE_TITLE, QString::fromUtf8(error.what()));
        return;
    }
    hooks_.show_status(QStringLiteral("The folder has been removed from Saved locations. ") + FILES_KEPT,
                       ui::StatusKind::success);
    hooks_.prompts().information(REMOVE_TITLE,
                          QStringLiteral("The folder has been removed from Saved locations:\n\n%1\n\n").arg(place)
                              + FILES_KEPT);
}

// Saves the shorter list first, then moves panes off the entry's own location, and only then drops
// that location from the registry. Throws ValueError for an id that is not in the list.
void LocationCatalogue::remove_saved_location(const QString& saved_id_text)
{
    Preferences& preferences = hooks_.preferences();
    const std::optional<SavedEntry> entry = entry_of(preferences.saved_locations, saved_id_text);
    if (!entry)
        throw ValueError(QStringLiteral("Select a saved location to remove."));
    Preferences before = preferences;
    preferences.saved_locations.removeIf([&](const SavedEntry& each) { return saved_id(each) == saved_id_text; });
    save_preferences_or_restore(std::move(before),
                                QStringLiteral("Could not remove the saved location. Check folder permissions."));

    LocationRegistry& locations = hooks_.locations();
    for (const PaneId id : BOTH_PANES) {
        PaneState& state = hooks_.pane(id).state();
        // Cleared even for a pane that reaches the folder through another location; the test below
        // then leaves such a pane where it is.
        if (state.selected_saved_id == saved_id_text)
            state.selected_saved_id.reset();
        if (state.location.id() != saved_id_text)
            continue;
        // The transient location goes; the folder stays shown through the
        // location that holds it.
        if (const std::optional<Location> holder = local_location_for_path(entry->path)) {
            hooks_.set_location(id, *holder);
            // A pane's path is counted from the root of its location, so it has to be worked out
            // again for the holder's root.
            state.path = local_path_below(absolute_normalized_path(entry->path), holder->root());
        } else {
            // With no location holding the folder, the pane falls back to the local drive.
            hooks_.set_location(id, locations.get(LOCAL_ID));
        }
        hooks_.relist(id);
    }
    // Comes after the loop, so no pane is still on this id when it leaves the registry.
    locations.remove(saved_id_text);
    changed();
}

// Both refusals are settled before the pane is touched, so a failed attempt leaves its location,
// path and listing alone. The entry stays in the list either way.
void LocationCatalogue::open_saved_location(PaneId pane, const QString& saved_id_text)
{
    const std::optional<SavedEntry> entry = entry_of(hooks_.preferences().saved_locations, saved_id_text);
    if (!entry) {
        // The selector may still show the choice that led here; the refill sets it back to what
        // the pane really shows.
        sync_selectors();
        return;
    }
    const bool cloud = entry->backend == QLatin1String(CLOUD_BACKEND);
    QString refusal;
    if (cloud && !hooks_.cloud_configured())
        refusal = QStringLiteral("Halvorn is not configured. The saved folder remains in the list.");
    else if (!cloud && !folder_check_(entry->path))
        refusal = QStringLiteral("Saved folder is unavailable: %1. It remains in the list until you remove it.")
                      .arg(entry->path);
    if (!refusal.isEmpty()) {
        hooks_.prompts().warning(QStringLiteral("Saved location unavailable"), refusal);
        hooks_.show_status(refusal, ui::StatusKind::failure);
        sync_selectors();
        return;
    }

    // Starting values for a cloud entry, whose stored path is used as it is. A local entry
    // replaces both below.
    Location location = hooks_.locations().get(CLOUD_ID);
    QString path = entry->path;
    if (!cloud) {
        const std::optional<Location> holder = local_location_for_path(entry->path);
        // A registered location that holds the folder is preferred. Otherwise the folder becomes
        // the root of a transient location that carries the saved id, and remove_saved_location
        // later recognises such a pane by that id.
        location = holder.value_or(Location(saved_id_text, saved_label(*entry), QLatin1String(LOCAL_BACKEND),
                                            entry->path, QStringLiteral("Saved folder"),
                                            QStringLiteral("User-saved local folder")));
        path = local_path_below(absolute_normalized_path(entry->path), location.root());
    }
    hooks_.set_location(pane, location);
    ExplorerPane& shown = hooks_.pane(pane);
    // Path and saved id go in after the location and before the relist, so that the listing is
    // made for the saved folder.
    shown.state().path = path;
    shown.state().selected_saved_id = saved_id_text;
    if (cloud)
        shown.open_saved_cloud_folder(path);
    shown.clear_search_box();
    hooks_.relist(pane);
}

}  // namespace cvn
