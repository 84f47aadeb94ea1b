// Saving the folder a pane shows as one of the saved locations, and removing
// saved locations, from the pane buttons or the Locations dialog.
#include "window/wayfold.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/prompts.h"
#include "storage/discovery/bounded_folder_check.h"
#include "window/open/cloud_copy_names.h"

#include <algorithm>

namespace cvn {
namespace {

// Turns the folder a pane shows into a saved entry and takes saved entries away again, keeping the
// preferences, the panes, the selectors and the Locations dialogs in step. Refusals are thrown as
// ValueError before anything changes. The button handlers catch them and show their text, so a
// direct caller must do its own catching. Both changes copy the preferences first and hand that
// copy to save_preferences_or_restore; panes and selectors are touched only once that call has
// returned.
const QString REMOVE_TITLE = QStringLiteral("Remove saved location");
const QString FILES_KEPT = QStringLiteral("The folder and its files were not deleted.");

// Compares ids computed from each entry and returns a copy, so the result stays valid when the
// list changes later.
std::optional<SavedEntry> entry_of(const QList<SavedEntry>& entries, const QString& id)
{
    const auto found =
        std::find_if(entries.cbegin(), entries.cend(), [&](const SavedEntry& entry) { return saved_id(entry) == id; });
    if (found == entries.cend())
        return std::nullopt;
    return *found;
}

}  // namespace

std::optional<QString> Wayfold::local_folder_shown(PaneId pane) const
{
    const PaneState& state = this->pane(pane).state();
    return local_path_under(state.location.root(), state.path);
}

QString Wayfold::save_current_location(PaneId pane)
{
    const PaneState& state = this->pane(pane).state();
    SavedEntry entry;
    if (state.location.is_cloud()) {
        if (state.location.id() != CLOUD_ID)
            throw ValueError(QStringLiteral("Only live Halvorn folders can be saved from the cloud pane."));
        entry = normalize_saved_entry(SavedEntry{QLatin1String(CLOUD_BACKEND), state.path});
    } else {
        if (shows_offline_backup(pane))
            throw ValueError(QStringLiteral("The incomplete Halvorn offline backup cannot be saved as a location."));
        const std::optional<QString> folder = local_folder_shown(pane);
        const QString& backup_root = preferences_.offline_backup_root;
        // An unset backup root is skipped, so that an empty string is not compared as a folder.
        // This test comes before the availability check, so such folders get the more exact
        // message.
        if (folder
            && ((!backup_root.isEmpty() && _path_within(*folder, backup_root))
                || _path_within(*folder, preview_folder_path())))
            throw ValueError(QStringLiteral("Backup and temporary cloud download folders cannot be saved."));
        // The order matters: the folder is dereferenced for the check only when there is one.
        if (!folder || !(*folder_check_)(*folder))
            throw ValueError(QStringLiteral("This local folder is unavailable. Open an existing folder first."));
        entry = normalize_saved_entry(SavedEntry{QLatin1String(LOCAL_BACKEND), *folder});
    }
    // Both sides go through saved_key, and the new entry is already normalized, so duplicates are
    // judged by key and not by the raw path.
    const QString key = saved_key(entry);
    if (std::any_of(preferences_.saved_locations.cbegin(), preferences_.saved_locations.cend(),
                    [&](const SavedEntry& saved) { return saved_key(saved) == key; }))
        throw ValueError(QStringLiteral("This folder is already in Saved locations."));
    // Tested after the duplicate check, so saving a known folder again reports the duplicate even
    // when the list is full. The list may reach the maximum but not pass it.
    if (preferences_.saved_locations.size() >= MAX_SAVED_LOCATIONS)
        throw ValueError(QStringLiteral("You can save up to %1 locations. Remove one in Settings before saving "
                                        "another.")
                             .arg(MAX_SAVED_LOCATIONS));

    // Must be copied before the append, or the restored preferences would still hold the new
    // entry.
    Preferences before = preferences_;
    preferences_.saved_locations.append(entry);
    save_preferences_or_restore(std::move(before),
                                QStringLiteral("Could not save this location. Check folder permissions."));
    const QString id = saved_id(entry);
    this->pane(pane).state().selected_saved_id = id;
    _sync_selectors();
    update_location_dialogs();
    show_status(QStringLiteral("Saved location: %1").arg(saved_label(entry)));
    return id;
}

void Wayfold::save_location_from_button(PaneId pane)
{
    try {
        const QString id = save_current_location(pane);
        // The lookup cannot come back empty here, since the entry with this id has just been
        // appended.
        prompts_->information(QStringLiteral("Saved location"),
                              QStringLiteral("The folder path has been saved to Saved locations in the dropdown "
                                             "list:\n\n%1")
                                  .arg(saved_place(*entry_of(preferences_.saved_locations, id))));
    } catch (const std::exception& error) {
        prompts_->information(QStringLiteral("Save location"), QString::fromUtf8(error.what()));
    }
}

void Wayfold::remove_current_saved_location(PaneId pane)
{
    const std::optional<QString> id = current_saved_location_id(pane);
    if (!id) {
        prompts_->information(REMOVE_TITLE, QStringLiteral("This folder is not in Saved locations."));
        return;
    }
    // Read before the removal, because the entry is no longer in the list when the message is
    // shown.
    const QString place = saved_place(*entry_of(preferences_.saved_locations, *id));
    try {
        remove_saved_location(*id);
    } catch (const std::exception& error) {
        prompts_->warning(REMOVE_TITLE, QString::fromUtf8(error.what()));
        return;
    }
    show_status(QStringLiteral("The folder has been removed from Saved locations. ") + FILES_KEPT);
    prompts_->information(REMOVE_TITLE,
                          QStringLiteral("The folder has been removed from Saved locations:\n\n%1\n\n").arg(place)
                              + FILES_KEPT);
}

void Wayfold::remove_saved_location(const QString& saved_id_text)
{
    // The copy is needed after removeIf has taken the entry out of the list: the loop over the
    // panes still reads its path.
    const std::optional<SavedEntry> entry = entry_of(preferences_.saved_locations, saved_id_text);
    if (!entry)
        throw ValueError(QStringLiteral("Select a saved location to remove."));
    Preferences before = preferences_;
    preferences_.saved_locations.removeIf([&](const SavedEntry& each) { return saved_id(each) == saved_id_text; });
    save_preferences_or_restore(std::move(before),
                                QStringLiteral("Could not remove the saved location. Check folder permissions."));

    for (const PaneId id : BOTH_PANES) {
        PaneState& state = pane(id).state();
        // Cleared before the location is compared, since a pane can have this entry selected while
        // its location has another id.
        if (state.selected_saved_id == saved_id_text)
            state.selected_saved_id.reset();
        if (state.location.id() != saved_id_text)
            continue;
        // The transient location goes; the folder stays shown through the
        // location that holds it.
        if (const std::optional<Location> holder = _local_location_for_path(entry->path)) {
            set_location(id, *holder);
            // The path is made relative to the holder's root: with root "/data", a saved
            // "/data/docs" becomes "docs". A pane that had gone deeper than the saved folder
            // returns to the saved folder itself.
            state.path = local_path_below(absolute_normalized_path(entry->path), holder->root());
        } else {
            set_location(id, locations_.get(LOCAL_ID));
        }
        refresh_pane(id);
    }
    // Dropped only after both panes have been moved off it; the selectors and dialogs are then
    // updated from the shorter list.
    locations_.remove(saved_id_text);
    _sync_selectors();
    update_location_dialogs();
}

}  // namespace cvn
