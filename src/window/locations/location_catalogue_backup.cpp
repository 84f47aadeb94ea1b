// The offline backup: a local folder the user picks as a mirror of the
// built-in cloud's top level, shown when the live cloud cannot be reached.
#include "window/locations/location_catalogue.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/ui/prompts.h"
#include "window/panes/explorer_pane.h"

#include <QDir>
#include <QFileInfo>

namespace cvn {

// When the root is unset or its folder is not found, this returns early and leaves
// `offline_backup_location_` as it was; a caller that replaces the backup must clear the member
// first.
std::optional<Location> LocationCatalogue::register_offline_backup()
{
    const QString root = hooks_.preferences().offline_backup_root;
    // Also at start: a backup on a hung mount is left out after a short wait.
    if (root.isEmpty() || !hooks_.start_folder_exists(root))
        return std::nullopt;
    const Location backup(offline_backup_location_id(root),
                          QStringLiteral("Halvorn offline backup (local, may be incomplete)"),
                          QLatin1String(LOCAL_BACKEND), root, QStringLiteral("Halvorn backup"),
                          QStringLiteral("User-selected offline backup"));
    offline_backup_location_ = hooks_.locations().add(backup);
    return offline_backup_location_;
}

void LocationCatalogue::choose_offline_backup()
{
    const QString current = hooks_.preferences().offline_backup_root;
    const std::optional<QString> folder =
        hooks_.prompts().get_existing_directory(QStringLiteral("Choose local Halvorn backup root (mirrors the Halvorn user root)"),
                                         current.isEmpty() ? QDir::homePath() : current);
    if (!folder)
        return;
    // Whatever standard exception the change throws ends in the box, so a refused folder and a
    // failed save are shown the same way.
    try {
        set_offline_backup_root(*folder);
    } catch (const std::exception& error) {
        hooks_.prompts().warning(QStringLiteral("Cannot set Halvorn offline backup"),
                                 QString::fromUtf8(error.what()));
    }
}

void LocationCatalogue::set_offline_backup_root(const QString& folder)
{
    const QString root = absolute_normalized_path(folder);
    // The blank test looks at `folder` and not at `root`, since making a blank path absolute could
    // name a real folder.
    if (folder.trimmed().isEmpty() || !QFileInfo(root).isDir())
        throw ValueError(QStringLiteral("Offline backup root must be an existing folder"));
    Preferences& preferences = hooks_.preferences();
    const QString old_root = preferences.offline_backup_root;
    preferences.offline_backup_root = root;
    // Saving comes before any change to the registry or the panes, so a failure only has to put
    // back this one field.
    if (!preferences.save()) {
        preferences.offline_backup_root = old_root;
        throw OperationError(QStringLiteral("Could not save the Halvorn backup folder. Check folder permissions."));
    }

    // Clears the member but keeps the old location for the pane check below. The old entry must be
    // removed before the new one is registered: the id is made from the root, so choosing the same
    // folder again gives the same id, and a later removal would take out the new entry.
    const std::optional<Location> previous = std::exchange(offline_backup_location_, std::nullopt);
    if (previous)
        hooks_.locations().remove(previous->id());
    register_offline_backup();
    for (const PaneId pane : BOTH_PANES) {
        ExplorerPane& shown = hooks_.pane(pane);
        // Only panes on the previous backup move, and only if the new one was registered.
        if (!previous || shown.state().location != *previous || !offline_backup_location_)
            continue;
        // Copied first because set_location resets the pane to the root. The path returns only if
        // it is a folder under the new root: "docs/2023" is kept for "/new" when "/new/docs/2023"
        // exists, otherwise the pane stays at the top.
        const QString path = shown.state().path;
        hooks_.set_location(pane, *offline_backup_location_);
        if (!path.isEmpty() && QFileInfo(QDir(root).filePath(path)).isDir())
            shown.state().path = path;
        hooks_.relist(pane);
    }
    changed();
}

bool LocationCatalogue::is_offline_backup(const Location& location) const
{
    // False for every location while no backup is registered.
    return offline_backup_location_ && location == *offline_backup_location_;
}

}  // namespace cvn
