// The window's catalogue of locations beyond the built-in and connection
// ones: the folders the user adds, the saved folders, the offline backup,
// what discovery reports and what it misses, and the two selectors refilled
// from all of it. Every change either throws an error whose what() is the
// user message, having changed neither the preferences nor the registry, or
// saves the preferences and refreshes the selectors and the dialogs.
// GUI thread only.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "cvn/preferences.h"
#include "cvn/ui/theme.h"
#include "storage/discovery/bounded_folder_check.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace cvn {

class ExplorerPane;
class PaneRestore;

namespace ui {
class Prompts;
struct SavedLocationOption;
}  // namespace ui

// How long a click that tests a folder (saving or opening a saved one) waits
// for it: well under the second a user waits for an answer, far above what
// a working disk or network mount takes.
inline constexpr std::chrono::milliseconds FOLDER_CHECK_DEADLINE{700};

// What the catalogue tells and asks of the window it belongs to.
struct LocationCatalogueHooks {
    std::function<LocationRegistry&()> locations;
    // Changed and saved here; put back when a save fails.
    std::function<Preferences&()> preferences;
    std::function<ExplorerPane&(PaneId pane)> pane;
    // Puts the pane at the root of `location` without listing it.
    std::function<void(PaneId pane, const Location& location)> set_location;
    std::function<void(PaneId pane)> relist;
    std::function<ui::Prompts&()> prompts;
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // Whether the built-in cloud is configured.
    std::function<bool()> cloud_configured;
    // Whether a folder exists, as the window tests it at start (the backup's
    // root); gives up on a hung mount after a deadline.
    std::function<bool(const QString& folder)> start_folder_exists;
    // The welcome and settings dialogs that exist follow the change.
    std::function<void()> dialogs_changed;
    // The status words the window keeps: a named connection's in the store
    // (empty when none is recorded), the built-in cloud's.
    std::function<QString(const QString& connection_id)> connection_status;
    std::function<QString()> cloud_status;
    // Starts a discovery run; its result comes to apply_discovered_locations.
    std::function<void()> start_discovery;
    // The saved pane records held for discovery's first result.
    std::function<PaneRestore&()> pane_restore;
    // The pane's running listing is dropped: its result will not be shown.
    std::function<void(PaneId pane)> drop_listing;
};

class LocationCatalogue {
public:
    // `folder_test` answers the checks a click makes (empty:
    // is_existing_folder), each given up after FOLDER_CHECK_DEADLINE.
    LocationCatalogue(FolderTest folder_test, LocationCatalogueHooks hooks);
    LocationCatalogue(const LocationCatalogue&) = delete;
    LocationCatalogue& operator=(const LocationCatalogue&) = delete;

    // Registers the offline backup when its folder exists, then every
    // user-added folder not registered yet; once, at start.
    void register_user_locations();

    // --- The catalogue and the selectors -----------------------------------

    // Every registered location but saved and removed ones: plain local ones,
    // then provider-exposed local ones, then cloud ones; "local" first in its
    // group, then by case-folded label.
    QList<Location> ordered_locations() const;
    QList<ui::SavedLocationOption> saved_location_options() const;
    // Refills both selectors; never switches a pane.
    void sync_selectors();
    // A location (or "saved:" id) chosen by the user for the pane.
    void switch_location(PaneId pane, const QString& location_id);
    // While the selectors are refilled, their picks are their own, not the user's.
    bool ignores_selector_changes() const { return ignore_selector_change_; }

    // --- User-added folders and catalogue removals --------------------------

    // A folder the user adds: `path` expanded (%NAME%, "~") and checked as
    // discovery does, `name` trimmed; at most MAX_MANUAL_LOCATIONS.
    Location add_manual_location(const QString& path, const QString& name);
    // A "manual:" id: its entries leave the preferences and `hidden`, panes on
    // it go to the local drive.
    void remove_manual_location(const QString& location_id);
    // A user-added folder as above; the offline backup (the preference is
    // cleared) or a discovered or built-in location (it joins
    // `removed_locations`); never the local drive, a connection or a saved id.
    void remove_location_entry(const QString& location_id);
    void toggle_location_hidden(const QString& location_id);

    // --- Saved locations ----------------------------------------------------

    // Saves the folder the pane shows (at most MAX_SAVED_LOCATIONS) and
    // returns its saved id.
    QString save_current_location(PaneId pane);
    // The pane's Save and Remove buttons: save_current_location and
    // remove_saved_location, each said in a box.
    void save_location_from_button(PaneId pane);
    void remove_current_saved_location(PaneId pane);
    // The folder itself is never touched; a pane on its transient location
    // moves to the location that holds the folder.
    void remove_saved_location(const QString& saved_id);
    // The saved folder in the pane, or a box saying why not and the selectors
    // put back.
    void open_saved_location(PaneId pane, const QString& saved_id);
    // The saved location matching the folder the pane shows.
    std::optional<QString> current_saved_location_id(PaneId pane) const;

    // --- The offline backup --------------------------------------------------

    // The folder dialog for the backup; a refusal goes to a warning box.
    void choose_offline_backup();
    // Stores, registers and shows the new backup. Throws ValueError "Offline
    // backup root must be an existing folder", or "Could not save the Halvorn
    // backup folder. Check folder permissions." with the old root kept.
    void set_offline_backup_root(const QString& folder);
    // The offline backup's location, once registered.
    const std::optional<Location>& offline_backup_location() const { return offline_backup_location_; }
    bool is_offline_backup(const Location& location) const;

    // --- Availability and discovery ------------------------------------------

    // The word the Locations dialog shows for `location`.
    QString location_status(const Location& location) const;
    // Locations the selectors mark "(unavailable)".
    const QSet<QString>& unavailable_locations() const { return unavailable_locations_; }
    // Marks or clears the location; true when that changed the set.
    bool set_unavailable(const QString& location_id, bool unavailable);
    // True from construction to the first discovery result, and again during
    // every rescan.
    bool is_discovery_running() const { return discovery_running_; }
    // Discovery again, unless it runs; then every cloud pane is relisted.
    void rescan_locations();
    // The discovery service's result: registers what it reports, marks the
    // discovered folders it missed unavailable, applies held restores.
    void apply_discovered_locations(const QList<Location>& reported);

private:
    static Location manual_location(const ManualLocation& entry);
    // Whether `path` lies inside `root`, both made absolute and normalised.
    static bool path_within(const QString& path, const QString& root);
    // Registers the offline backup when its folder exists.
    std::optional<Location> register_offline_backup();
    // The registered local location with the longest root holding `folder`.
    std::optional<Location> local_location_for_path(const QString& folder) const;
    // The local folder the pane shows; none when its path leaves the root.
    std::optional<QString> local_folder_shown(PaneId pane) const;
    // Saves the preferences as changed since `before`; when that fails, puts
    // `before` back and throws OperationError `failure`.
    void save_preferences_or_restore(Preferences before, const QString& failure);
    // Each pane on the location goes to the local drive's root and is listed.
    void move_panes_to_local_drive(const QString& location_id);
    // The selectors and the dialogs follow a change.
    void changed();

    const LocationCatalogueHooks hooks_;
    // Folders a click tests go through this, never directly: a hung mount
    // must not freeze the window.
    const BoundedFolderCheck folder_check_;
    std::optional<Location> offline_backup_location_;
    QSet<QString> unavailable_locations_;
    bool discovery_running_ = true;
    bool ignore_selector_change_ = false;
};

}  // namespace cvn
