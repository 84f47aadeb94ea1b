// The local search: streams hits, visits each folder once, and reaches the
// user's own folders before the system's. One walk gives the hits in its
// order while a few threads read the folders it comes to next. The
// context's cancel is tested before each folder, every
// FolderScan::ENTRIES_PER_CHECK entries inside one, and every few
// milliseconds while the walk waits for a folder a thread reads: not only at
// hits.
#include "storage/local/local_provider.h"

#include "cvn/platform/mount_rules.h"
#include "cvn/platform/mount_table.h"
#include "cvn/platform/user_folders.h"
#include "storage/local/private/folder_scan.h"
#include "storage/local/private/folder_walk.h"
#include "storage/local/private/scan_ahead.h"
#include "storage/name_matcher.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace cvn {
namespace {

// Searched first, under the user's home; pushed in this order, so the last is
// scanned first.
const char* const PROFILE_START_FOLDERS[] = {"OneDrive", "MyCodeProject", "Pictures", "Videos",
                                             "Music",    "Downloads",     "Documents", "Desktop"};

// Kernel file systems: endless or self-referring trees with nothing of the user's.
const char* const PSEUDO_FILE_SYSTEMS[] = {"/proc", "/sys", "/dev", "/run"};

// The folders below `root` that the search does not enter: the pseudo
// folders, pseudo mounts, and remote mounts holding neither `home` nor
// `working`. A later mount on a point hides the earlier one.
QSet<QString> folders_not_entered(const QString& root, const QList<platform::MountEntry>& mounts,
                                  const QString& home, const QString& working)
{
    QHash<QString, platform::MountEntry> last_on_point;
    for (const platform::MountEntry& mount : mounts)
        last_on_point.insert(mount.mount_point, mount);
    QStringList points;
    for (const char* folder : PSEUDO_FILE_SYSTEMS)
        points.push_back(QLatin1String(folder));
    for (const platform::MountEntry& mount : std::as_const(last_on_point)) {
        const bool holds_own = LocalProvider::lies_within(home, mount.mount_point)
                               || LocalProvider::lies_within(working, mount.mount_point);
        if (platform::is_pseudo_mount(mount) || (platform::is_remote_mount(mount) && !holds_own))
            points.push_back(mount.mount_point);
    }
    QSet<QString> below_root;
    for (const QString& point : std::as_const(points)) {
        if (point != root && LocalProvider::lies_within(point, root))
            below_root.insert(point);
    }
    return below_root;
}

}  // namespace

void LocalProvider::do_iter_search(const QString& query, const HitCallback& on_hit, const OperationContext& context)
{
    const NameMatcher matcher(query);
    if (matcher.empty())
        return;

    const QString home = platform::home_folder();
    const QString working = QDir::cleanPath(QDir::currentPath());
    const QStringList priority_targets = {working, home};

    const QSet<QString> not_entered = folders_not_entered(
        root_, platform::parse_mount_table(platform::read_mount_table(mount_table_path_)), home, working);
    const auto is_skipped = [&](const QString& folder) {
        return std::any_of(not_entered.begin(), not_entered.end(),
                           [&](const QString& point) { return lies_within(folder, point); });
    };

    // The threads reading ahead keep their open folders out of the walk's share.
    FolderWalk walk(FolderWalk::MAX_OPEN_FOLDERS - ScanAhead::MAX_OPEN);
    const auto add_start = [&](const QString& folder) {
        if (lies_within(folder, root_) && !is_skipped(folder))
            walk.add_start(QFile::encodeName(folder), relative_path(folder));
    };
    add_start(root_);
    for (const char* name : PROFILE_START_FOLDERS)
        add_start(home + '/' + QLatin1String(name));
    add_start(working);

    const SearchRules rules{matcher, not_entered, priority_targets};
    FolderScan scan(rules);
    ScanAhead ahead(rules, ScanAhead::threads_for_this_process());
    const auto go_on = [&] {
        context.throw_if_cancelled();
        return true;
    };
    const auto give = [&](ProviderItem&& hit) { return on_hit(hit); };
    std::vector<QByteArray> subfolders;
    while (walk.next()) {
        context.throw_if_cancelled();
        const QString& relative = walk.relative();
        const SearchFolder folder{relative.isEmpty() ? root_ : child_path(root_, relative), relative};
        const ScanAhead::Taken taken = ahead.take(walk.folder_id(), folder, on_hit, context, subfolders);
        switch (taken) {
        case ScanAhead::Taken::declined:
            return;
        case ScanAhead::Taken::unread:
            if (!scan.read(walk.folder(), folder, give, go_on, subfolders))
                return;
            break;
        case ScanAhead::Taken::read:
            break;
        }
        const int entries_read = taken == ScanAhead::Taken::read ? 0 : scan.entries_read();
        ahead.offer(walk.folder().fd(), folder, subfolders, entries_read);
        walk.descend(std::move(subfolders));
    }
}

}  // namespace cvn
