/*
 * Reads one open folder for the search, deciding for each entry separately whether it is a
 * subfolder to enter and whether its name is a hit. Hits leave through the callback as they are
 * found, while subfolders are collected, ranked and handed back only once the reading ends. The
 * rules are only read, but the time formatter and entry counter belong to the scan object, so
 * threads must not share one.
 */
#include "storage/local/private/folder_scan.h"

#include "cvn/case_folding.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_details.h"
#include "cvn/platform/text_name.h"
#include "storage/local/local_provider.h"
#include "storage/name_matcher.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace cvn {
namespace {

using platform::DirectoryReader;

// Case-folded names of the usual user folders, descended before others.
const QSet<QString>& user_folder_names()
{
    static const QSet<QString> names = {
        QStringLiteral("music"),    QStringLiteral("videos"),    QStringLiteral("desktop"),
        QStringLiteral("mycloud"),  QStringLiteral("onedrive"),  QStringLiteral("pictures"),
        QStringLiteral("documents"), QStringLiteral("downloads"), QStringLiteral("mycodeproject")};
    return names;
}

// `bytes` is the name exactly as on disk, for opening the folder; `name` is compared with paths,
// and `folded` serves the name lookup and the sorting.
struct Subfolder {
    QByteArray bytes;
    QString name;
    QString folded;
    int rank = 2;
};

bool is_folder_entry(int folder_fd, const DirectoryReader::Entry& entry)
{
    // Some file systems give no type with the entry; only then is a stat call spent. It does not
    // follow links, so a link to a folder is not entered.
    if (entry.type != DirectoryReader::Type::unknown)
        return entry.type == DirectoryReader::Type::folder;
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
            // Skips the folder and its slash: for "/home" and the target "/home/user/work", start
            // is 6, the remainder is "user/work" and the first section is "user". "/" already ends
            // in its slash, hence 1.
            const qsizetype start = folder == QLatin1String("/") ? 1 : folder.size() + 1;
            on_the_way = target.mid(start).section('/', 0, 0);
            break;
        }
    }
    for (Subfolder& subfolder : subfolders) {
        // Tested first, so even a hidden folder such as ".config" gets rank 0 when a target lies
        // below it.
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

QString child_path(const QString& folder, const QString& name)
{
    // A plain join at the root would give "//usr", which would not match "/usr" in the set of
    // folders not entered.
    return folder == QLatin1String("/") ? folder + name : folder + '/' + name;
}

bool FolderScan::read(DirectoryReader& reader, const SearchFolder& folder, const HitSink& on_hit, const Check& go_on,
                      std::vector<QByteArray>& subfolders)
{
    const QString location = folder.relative.isEmpty() ? QStringLiteral("/") : folder.relative;
    const QString prefix = folder.relative.isEmpty() ? QString() : folder.relative + '/';
    const QSet<QString>& not_entered = rules_.not_entered;

    std::vector<Subfolder> found;
    DirectoryReader::Entry entry{};
    int until_check = ENTRIES_PER_CHECK;
    entries_read_ = 0;
    while (reader.next(entry)) {
        ++entries_read_;
        // Counts every entry, hit or not, so the first check falls on entry 2048 and smaller
        // folders finish without one.
        if (--until_check == 0) {
            if (!go_on())
                return false;
            until_check = ENTRIES_PER_CHECK;
        }
        const std::optional<QString> text = platform::text_name(entry.name);
        const QString name = text ? *text : QFile::decodeName(entry.name);
        // A folder whose name is not text is reached by no path built from it.
        // Its parent was entered, so only the folder itself can be one not entered.
        if (text && is_folder_entry(reader.fd(), entry)
            && (not_entered.isEmpty() || !not_entered.contains(child_path(folder.absolute, name))))
            found.push_back({QByteArray(entry.name), name, folded_case(name)});
        // Tested after the subfolder step, so a folder that does not match is still entered, and
        // one that matches is both hit and subfolder. Details are read only for matches, which
        // spares a call for the other entries.
        if (!rules_.matcher.matches(name))
            continue;
        const auto details = platform::read_file_details(reader.fd(), entry.name, platform::LinkMode::no_follow);
        if (!details)
            continue;
        ProviderItem hit;
        hit.name = name;
        hit.name_not_text = !text;
        hit.path = prefix + name;
        // At the root a hit "a.txt" has path "a.txt" and location "/"; in "docs" it has
        // "docs/a.txt" and "docs".
        hit.location = location;
        hit.is_dir = details->is_dir;
        hit.size = details->is_dir ? 0 : details->size;
        if (details->created)
            hit.created = times_.text(*details->created);
        hit.modified = times_.text(details->modified);
        if (!on_hit(std::move(hit)))
            return false;
    }

    order_for_descent(found, folder.absolute, rules_.priority_targets);
    // The caller may pass the same vector again, so old names are dropped here; a reading stopped
    // early never gets this far and leaves them in it.
    subfolders.clear();
    subfolders.reserve(found.size());
    for (Subfolder& subfolder : found)
        subfolders.push_back(std::move(subfolder.bytes));
    return true;
}

}  // namespace cvn
