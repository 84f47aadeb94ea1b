// The catalogue's order, the user-added folders registered at start, which
// saved folder a pane shows, and the steps every change shares.
#include "window/locations/location_catalogue.h"

#include "cvn/case_folding.h"
#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/location_selector.h"
#include "window/panes/explorer_pane.h"

#include <algorithm>

namespace cvn {
namespace {

// Ids with this prefix stay out of the ordered catalogue and out of the search for the location
// that holds a folder.
const QString SAVED_PREFIX = QStringLiteral("saved:");

// 0: plain local folders; 1: local folders a provider exposes; 2: cloud.
int catalogue_group(const Location& location)
{
    if (location.is_cloud())
        return 2;
    return location.provider_name().isEmpty() ? 0 : 1;
}

// The key of a folder as saved entries are compared, or nothing when the
// folder has no valid saved form.
std::optional<QString> folder_key(const QString& backend, const QString& path)
{
    // A folder that cannot be normalised simply matches nothing instead of failing the whole
    // look-up; errors other than UserError still pass through.
    try {
        return saved_key(normalize_saved_entry(SavedEntry{backend, path}));
    } catch (const UserError&) {
        return std::nullopt;
    }
}

}  // namespace

LocationCatalogue::LocationCatalogue(FolderTest folder_test, LocationCatalogueHooks hooks)
    : hooks_(std::move(hooks)), folder_check_(std::move(folder_test), FOLDER_CHECK_DEADLINE)
{
}

// The id comes from the root alone, so changing the label keeps the id, and two entries with one
// root share it.
Location LocationCatalogue::manual_location(const ManualLocation& entry)
{
    return Location(manual_location_id(entry.root), QStringLiteral("%1 (local/mounted)").arg(entry.label),
                    QLatin1String(LOCAL_BACKEND), entry.root, QStringLiteral("Mounted/synced"),
                    QStringLiteral("User-added local or network folder"));
}

void LocationCatalogue::register_user_locations()
{
    register_offline_backup();
    LocationRegistry& locations = hooks_.locations();
    for (const ManualLocation& entry : std::as_const(hooks_.preferences().manual_locations)) {
        const Location location = manual_location(entry);
        // Skips an entry whose id is registered already, such as a second one with the same root.
        if (!locations.contains(location.id()))
            locations.add(location);
    }
}

QList<Location> LocationCatalogue::ordered_locations() const
{
    const Preferences& preferences = hooks_.preferences();
    QList<Location> catalogue;
    for (const Location& location : hooks_.locations().values()) {
        if (!location.id().startsWith(SAVED_PREFIX) && !preferences.removed_locations.contains(location.id()))
            catalogue.append(location);
    }
    // Compares group, then the local drive, then label. A cloud "Alpha", a plain local "Work" and
    // the local drive come out as local drive, "Work", "Alpha". Being stable, the sort leaves
    // entries with equal labels in registry order.
    std::stable_sort(catalogue.begin(), catalogue.end(), [](const Location& a, const Location& b) {
        const int group_a = catalogue_group(a);
        const int group_b = catalogue_group(b);
        if (group_a != group_b)
            return group_a < group_b;
        const bool local_a = a.id() == LOCAL_ID;
        const bool local_b = b.id() == LOCAL_ID;
        if (local_a != local_b)
            return local_a;
        return folded_less(a.label(), b.label());
    });
    return catalogue;
}

// Keeps the order of the preferences; the last field holds the place and the kind on two lines.
QList<ui::SavedLocationOption> LocationCatalogue::saved_location_options() const
{
    QList<ui::SavedLocationOption> options;
    for (const SavedEntry& entry : std::as_const(hooks_.preferences().saved_locations)) {
        const bool cloud = entry.backend == QLatin1String(CLOUD_BACKEND);
        const QString kind = cloud ? QStringLiteral("Live cloud folder") : QStringLiteral("Local or mounted folder");
        options.append({saved_id(entry), saved_label(entry), saved_place(entry) + QLatin1Char('\n') + kind});
    }
    return options;
}

// Compares folders by key and not by location, so a pane that reached a saved folder through
// another location still matches. Root "/mnt/nas" with path "team/docs" is looked up as the local
// folder "/mnt/nas/team/docs".
std::optional<QString> LocationCatalogue::current_saved_location_id(PaneId pane) const
{
    const PaneState& state = hooks_.pane(pane).state();
    std::optional<QString> key;
    if (state.location.is_cloud()) {
        // Other cloud locations leave the key empty, so their folders never match a saved one.
        if (state.location.id() == CLOUD_ID)
            key = folder_key(QLatin1String(CLOUD_BACKEND), state.path);
    } else if (!is_offline_backup(state.location)) {
        // A path that escapes its root names no saved folder.
        if (const std::optional<QString> full = local_path_under(state.location.root(), state.path))
            key = folder_key(QLatin1String(LOCAL_BACKEND), *full);
    }
    // This must come before the loop. Two empty optionals compare equal, so without it a pane with
    // no key would match the first saved entry that has no valid form.
    if (!key)
        return std::nullopt;
    for (const SavedEntry& entry : std::as_const(hooks_.preferences().saved_locations)) {
        if (folder_key(entry.backend, entry.path) == key)
            return saved_id(entry);
    }
    return std::nullopt;
}

bool LocationCatalogue::path_within(const QString& path, const QString& root)
{
    return local_path_within(absolute_normalized_path(path), absolute_normalized_path(root));
}

std::optional<Location> LocationCatalogue::local_location_for_path(const QString& folder) const
{
    std::optional<Location> best;
    for (const Location& location : hooks_.locations().values()) {
        if (!location.is_local() || location.id().startsWith(SAVED_PREFIX) || is_offline_backup(location))
            continue;
        // The longest root wins: for "/home/u/work/x", the root "/home/u/work" beats "/home/u".
        // With equal lengths the one met first stays. Saved locations and the offline backup were
        // skipped above, however well they fit.
        if (path_within(folder, location.root()) && (!best || location.root().size() > best->root().size()))
            best = location;
    }
    return best;
}

// The caller copies the preferences before changing them and passes that copy as `before`. Steps
// that cannot be undone here, such as registry changes, belong after this call, because a failed
// save throws and restores only the preferences.
void LocationCatalogue::save_preferences_or_restore(Preferences before, const QString& failure)
{
    Preferences& preferences = hooks_.preferences();
    if (preferences.save())
        return;
    preferences = std::move(before);
    throw OperationError(failure);
}

void LocationCatalogue::move_panes_to_local_drive(const QString& location_id)
{
    for (const PaneId id : BOTH_PANES) {
        ExplorerPane& shown = hooks_.pane(id);
        if (shown.state().location.id() != location_id)
            continue;
        // set_location puts the pane at the root without listing it, so relist has to follow. The
        // search box is cleared in between, so that text typed for the old location does not stay
        // with the new one.
        hooks_.set_location(id, hooks_.locations().get(LOCAL_ID));
        shown.clear_search_box();
        hooks_.relist(id);
    }
}

void LocationCatalogue::changed()
{
    // The selectors are refilled from the registry and the preferences, so both must already hold
    // the new state when this runs.
    sync_selectors();
    hooks_.dialogs_changed();
}

}  // namespace cvn
