// The local search: streams hits, visits each folder once, and reaches the
// user's own folders before the system's. The context's cancel is tested
// before each folder and every ENTRIES_PER_CANCEL_TEST entries inside one,
// not only at hits.
#include "storage/local/local_provider.h"

#include "cvn/case_folding.h"
#include "cvn/platform/file_details.h"
#include "cvn/platform/mount_rules.h"
#include "cvn/platform/mount_table.h"
#include "cvn/platform/text_name.h"
#include "cvn/platform/time_text_formatter.h"
#include "cvn/platform/user_folders.h"
#include "storage/local/private/folder_walk.h"
#include "storage/name_matcher.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace cvn {
namespace {

// Searched first, under the user's home; pushed in this order, so the last is
// scanned first.
const char* const PROFILE_START_FOLDERS[] = {"OneDrive", "MyCodeProject", "Pictures", "Videos",
                                             "Music",    "Downloads",     "Documents", "Desktop"};

// Case-folded names of the usual user folders, descended before others.
const QSet<QString>& user_folder_names()
{
    static const QSet<QString> names = {
        QStringLiteral("music"),    QStringLiteral("videos"),    QStringLiteral("desktop"),
        QStringLiteral("mycloud"),  QStringLiteral("onedrive"),  QStringLiteral("pictures"),
        QStringLiteral("documents"), QStringLiteral("downloads"), QStringLiteral("mycodeproject")};
    return names;
}

// A large folder is read this many entries between two cancel tests, so a
// search without hits still stops within moments.
constexpr int ENTRIES_PER_CANCEL_TEST = 2048;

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

struct Subfolder {
    QByteArray bytes;
    QString name;
    QString folded;
    int rank = 2;
};

QString child_path(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + '/' + name;
}

bool is_folder_entry(int folder_fd, const platform::DirectoryReader::Entry& entry)
{
    if (entry.type != platform::DirectoryReader::Type::unknown)
        return entry.type == platform::DirectoryReader::Type::folder;
    struct stat info {};
    return ::fstatat(folder_fd, entry.name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Sorts the subfolders of `folder` so that the one to be scanned next comes
// first. Rank 0: the one on the way to the first target below `folder`;
// 1: the usual user folders; 3: hidden ("." or "$"); 2: the rest. Ties by
// case-folded name.
void order_for_descent(std::vector<Subfolder>& subfolders, const QString& folder, const QStringList& targets)
{
    QString on_the_way;
    for (const QString& target : targets) {
        if (target != folder && LocalProvider::lies_within(target, folder)) {
            const qsizetype start = folder == QLatin1String("/") ? 1 : folder.size() + 1;
            on_the_way = target.mid(start).section('/', 0, 0);
            break;
        }
    }
    for (Subfolder& subfolder : subfolders) {
        if (!on_the_way.isEmpty() && subfolder.name == on_the_way)
            subfolder.rank = 0;
        else if (user_folder_names().contains(subfolder.folded))
            subfolder.rank = 1;
        else if (subfolder.name.startsWith('.') || subfolder.name.startsWith('$'))
            subfolder.rank = 3;
    }
    std::stable_sort(subfolders.begin(), subfolders.end(), [](const Subfolder& a, const Subfolder& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.folded < b.folded;
    });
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

    FolderWalk walk;
    const auto add_start = [&](const QString& folder) {
        if (lies_within(folder, root_) && !is_skipped(folder))
            walk.add_start(QFile::encodeName(folder), relative_path(folder));
    };
    add_start(root_);
    for (const char* name : PROFILE_START_FOLDERS)
        add_start(home + '/' + QLatin1String(name));
    add_start(working);

    platform::TimeTextFormatter times;
    while (walk.next()) {
        context.throw_if_cancelled();
        platform::DirectoryReader& reader = walk.folder();
        const QString& relative = walk.relative();
        const QString folder = relative.isEmpty() ? root_ : child_path(root_, relative);
        const QString location = relative.isEmpty() ? QStringLiteral("/") : relative;
        const QString prefix = relative.isEmpty() ? QString() : relative + '/';

        std::vector<Subfolder> subfolders;
        platform::DirectoryReader::Entry entry{};
        int until_cancel_test = ENTRIES_PER_CANCEL_TEST;
        while (reader.next(entry)) {
            if (--until_cancel_test == 0) {
                context.throw_if_cancelled();
                until_cancel_test = ENTRIES_PER_CANCEL_TEST;
            }
            const std::optional<QString> text = platform::text_name(entry.name);
            const QString name = text ? *text : QFile::decodeName(entry.name);
            // A folder whose name is not text is reached by no path built from it.
            // Its parent was entered, so only the folder itself can be one not entered.
            if (text && is_folder_entry(reader.fd(), entry)
                && (not_entered.isEmpty() || !not_entered.contains(child_path(folder, name))))
                subfolders.push_back({QByteArray(entry.name), name, folded_case(name)});
            if (!matcher.matches(name))
                continue;
            const auto details = platform::read_file_details(reader.fd(), entry.name, platform::LinkMode::no_follow);
            if (!details)
                continue;
            ProviderItem hit;
            hit.name = name;
            hit.name_not_text = !text;
            hit.path = prefix + name;
            hit.location = location;
            hit.is_dir = details->is_dir;
            hit.size = details->is_dir ? 0 : details->size;
            if (details->created)
                hit.created = times.text(*details->created);
            hit.modified = times.text(details->modified);
            if (!on_hit(hit))
                return;
        }

        order_for_descent(subfolders, folder, priority_targets);
        std::vector<QByteArray> descent;
        descent.reserve(subfolders.size());
        for (Subfolder& subfolder : subfolders)
            descent.push_back(std::move(subfolder.bytes));
        walk.descend(std::move(descent));
    }
}

}  // namespace cvn
