// The locations the window adds to the registry itself (user-added folders),
// the catalogue order the selectors show, and saved
// folders: which one a pane shows, and opening one.
#include "window/wayfold.h"

#include "cvn/case_folding.h"
#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/location_selector.h"
#include "storage/discovery/bounded_folder_check.h"

#include <QFileInfo>

#include <algorithm>

namespace cvn {
namespace {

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
    try {
        return saved_key(normalize_saved_entry(SavedEntry{backend, path}));
    } catch (const UserError&) {
        return std::nullopt;
    }
}

}  // namespace

Location Wayfold::_manual_location(const ManualLocation& entry) const
{
    return Location(manual_location_id(entry.root), QStringLiteral("%1 (local/mounted)").arg(entry.label),
                    QLatin1String(LOCAL_BACKEND), entry.root, QStringLiteral("Mounted/synced"),
                    QStringLiteral("User-added local or network folder"));
}

void Wayfold::_register_manual_locations()
{
    for (const ManualLocation& entry : std::as_const(preferences_.manual_locations)) {
        const Location location = _manual_location(entry);
        if (!locations_.contains(location.id()))
            locations_.add(location);
    }
}

QList<Location> Wayfold::ordered_locations() const
{
    QList<Location> catalogue;
    for (const Location& location : locations_.values()) {
        if (!location.id().startsWith(SAVED_PREFIX) && !preferences_.removed_locations.contains(location.id()))
            catalogue.append(location);
    }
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

QList<ui::SavedLocationOption> Wayfold::saved_location_options() const
{
    QList<ui::SavedLocationOption> options;
    for (const SavedEntry& entry : std::as_const(preferences_.saved_locations)) {
        const bool cloud = entry.backend == QLatin1String(CLOUD_BACKEND);
        const QString kind = cloud ? QStringLiteral("Live cloud folder") : QStringLiteral("Local or mounted folder");
        options.append({saved_id(entry), saved_label(entry), saved_place(entry) + QLatin1Char('\n') + kind});
    }
    return options;
}

std::optional<QString> Wayfold::current_saved_location_id(PaneId pane) const
{
    const PaneState& state = this->pane(pane).state();
    std::optional<QString> key;
    if (state.location.is_cloud()) {
        if (state.location.id() == CLOUD_ID)
            key = folder_key(QLatin1String(CLOUD_BACKEND), state.path);
    } else if (!shows_offline_backup(pane)) {
        // A path that escapes its root names no saved folder.
        if (const std::optional<QString> full = local_path_under(state.location.root(), state.path))
            key = folder_key(QLatin1String(LOCAL_BACKEND), *full);
    }
    if (!key)
        return std::nullopt;
    for (const SavedEntry& entry : std::as_const(preferences_.saved_locations)) {
        if (folder_key(entry.backend, entry.path) == key)
            return saved_id(entry);
    }
    return std::nullopt;
}

bool Wayfold::_path_within(const QString& path, const QString& root)
{
    return local_path_within(absolute_normalized_path(path), absolute_normalized_path(root));
}

std::optional<Location> Wayfold::_local_location_for_path(const QString& folder) const
{
    std::optional<Location> best;
    for (const Location& location : locations_.values()) {
        if (!location.is_local() || location.id().startsWith(SAVED_PREFIX)
            || (offline_backup_location_ && location == *offline_backup_location_))
            continue;
        if (_path_within(folder, location.root()) && (!best || location.root().size() > best->root().size()))
            best = location;
    }
    return best;
}

void Wayfold::open_saved_location(PaneId pane, const QString& saved_id_text)
{
    const auto entry = std::find_if(preferences_.saved_locations.cbegin(), preferences_.saved_locations.cend(),
                                    [&](const SavedEntry& saved) { return saved_id(saved) == saved_id_text; });
    if (entry == preferences_.saved_locations.cend()) {
        _sync_selectors();
        return;
    }
    const bool cloud = entry->backend == QLatin1String(CLOUD_BACKEND);
    QString refusal;
    if (cloud && !b2_configured_)
        refusal = QStringLiteral("Halvorn is not configured. The saved folder remains in the list.");
    else if (!cloud && !(*folder_check_)(entry->path))
        refusal = QStringLiteral("Saved folder is unavailable: %1. It remains in the list until you remove it.")
                      .arg(entry->path);
    if (!refusal.isEmpty()) {
        prompts_->warning(QStringLiteral("Saved location unavailable"), refusal);
        show_status(refusal, ui::StatusKind::failure);
        _sync_selectors();
        return;
    }

    Location location = locations_.get(CLOUD_ID);
    QString path = entry->path;
    if (!cloud) {
        const std::optional<Location> holder = _local_location_for_path(entry->path);
        location = holder.value_or(Location(saved_id_text, saved_label(*entry), QLatin1String(LOCAL_BACKEND),
                                            entry->path, QStringLiteral("Saved folder"),
                                            QStringLiteral("User-saved local folder")));
        path = local_path_below(absolute_normalized_path(entry->path), location.root());
    }
    set_location(pane, location);
    ExplorerPane& shown = this->pane(pane);
    shown.state().path = path;
    shown.state().selected_saved_id = saved_id_text;
    if (cloud)
        shown.open_saved_cloud_folder(path);
    shown.clear_search_box();
    refresh_pane(pane);
}

}  // namespace cvn
