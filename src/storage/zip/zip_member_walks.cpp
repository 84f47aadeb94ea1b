/*
 * Turns one selected item into ZipMembers appended to the caller's list. The local walks classify
 * each path with entry_kind and take size, mode and time from the status it filled in; the cloud
 * walks read the provider's listings and give each file a fetch made by the caller's CloudFetch.
 * Whether a folder needs an entry of its own is decided by what was found below it, in most walks
 * by comparing the list's size before and after. Members are appended as they are found, so a walk
 * that throws leaves its earlier ones in the list.
 */
#include "storage/zip/zip_member_walks.h"

#include "cvn/errors.h"
#include "cvn/platform/time_text.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"
#include "storage/zip/zip_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace cvn {

namespace {

// `other` also stands for a path that cannot be looked up, so callers handle a missing item and a
// FIFO alike.
enum class EntryKind { file, folder, other };

// A link to a file counts as the file; a link to a folder, a dangling link
// and anything that is not a file or folder are left out.
EntryKind entry_kind(const QString& path, struct stat& status)
{
    struct stat own {};
    // lstat sees the link itself; stat alone would report a link to a folder as a folder, and a
    // link pointing back up the tree would make the walks recurse without end.
    if (::lstat(QFile::encodeName(path).constData(), &own) != 0)
        return EntryKind::other;
    if (S_ISLNK(own.st_mode)) {
        // `status` receives the target's data here, so a linked file is stored with the size, mode
        // and time of the file it leads to. After `other`, its content means nothing.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return EntryKind::other;
        return EntryKind::file;
    }
    status = own;
    if (S_ISREG(own.st_mode))
        return EntryKind::file;
    return S_ISDIR(own.st_mode) ? EntryKind::folder : EntryKind::other;
}

ZipMember file_member(const QString& path, const QString& name, const struct stat& status)
{
    ZipMember member;
    member.name = name;
    member.local_path = path;
    member.size = status.st_size;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
    // becomes 0644.
    member.mode = status.st_mode & 07777;
    member.modified = status.st_mtime;
    return member;
}

// `name` comes without the final "/", which is added here. Cloud folders pass no status, so mode
// and time stay 0 and take the defaults described in ZipMember.
ZipMember folder_member(const QString& name, const struct stat* status = nullptr)
{
    ZipMember member;
    member.name = name + QLatin1Char('/');
    member.is_folder = true;
    if (status) {
        member.mode = status->st_mode & 07777;
        member.modified = status->st_mtime;
    }
    return member;
}

QStringList entry_names(const QString& folder)
{
    QDir dir(folder);
    // Hidden brings in dot files. System also lists dangling links and FIFOs, which entry_kind
    // then sorts out.
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Without IgnoreCase the order is case-sensitive, "B.txt" before "a.txt", and files and
    // folders are mixed.
    dir.setSorting(QDir::Name);
    return dir.entryList();
}

void add_folder_files(const QString& folder, const QString& prefix, QList<ZipMember>& members)
{
    // Subfolders wait here until the files of this level are appended: "p" holding "a/x" and
    // "b.txt" gives "p/b.txt", then "p/a/x". A subfolder without files adds nothing.
    QStringList folders;
    for (const QString& entry : entry_names(folder)) {
        const QString path = folder + QLatin1Char('/') + entry;
        struct stat status {};
        switch (entry_kind(path, status)) {
        case EntryKind::file:
            members.append(file_member(path, prefix + QLatin1Char('/') + entry, status));
            break;
        case EntryKind::folder:
            folders.append(entry);
            break;
        case EntryKind::other:
            break;
        }
    }
    for (const QString& entry : folders)
        add_folder_files(folder + QLatin1Char('/') + entry, prefix + QLatin1Char('/') + entry, members);
}

QString normalised_cloud_path(const QString& path) { return trimmed_provider_path(path); }

// The row of `path` in its folder's listing; throws ValueError when it is gone.
ProviderItem listed_item(StorageProvider& provider, const QString& path, const OperationContext& context)
{
    // `path` must already be normalised, as only "/" is searched for. "a/b/c.txt" is looked up as
    // "c.txt" in "a/b"; a path without "/" is looked up in the listing of the empty path.
    const QString name = provider_item_name(path);
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = cut < 0 ? QString() : path.left(cut);
    for (const ProviderItem& row : provider.list(parent, context))
        if (row.name == name)
            return row;
    throw ValueError(vanished_cloud_source_text(path));
}

ZipMember cloud_file_member(const QString& path, const QString& name, qint64 size, const QString& modified,
                            const CloudFetch& fetch)
{
    ZipMember member;
    member.name = name;
    member.size = size;
    // A time text that cannot be parsed leaves `modified` at 0, so the member takes the time of
    // writing.
    if (const auto instant = platform::parse_time_text(modified))
        member.modified = std::time_t(instant->toSecsSinceEpoch());
    // Only the fetch is made here; it is called when the member is about to be written.
    member.fetch = fetch(path, name, size);
    return member;
}

// Goes depth first with one listing per folder, keeping the provider's row order. Each level
// extends `name`, while the provider path comes from the row itself.
void add_cloud_item(StorageProvider& provider, const ProviderItem& item, const QString& name, const CloudFetch& fetch,
                    QList<ZipMember>& members, const OperationContext& context)
{
    if (!item.is_dir) {
        members.append(cloud_file_member(item.path, name, item.size, item.modified, fetch));
        return;
    }
    const QList<ProviderItem> rows = provider.list(item.path, context);
    if (rows.isEmpty())
        members.append(folder_member(name));
    for (const ProviderItem& row : rows)
        add_cloud_item(provider, row, name + QLatin1Char('/') + row.name, fetch, members, context);
}

}  // namespace

QString provider_item_name(const QString& path) { return trimmed_provider_path(path).section(QLatin1Char('/'), -1); }

void add_local_members(const QString& full_path, QList<ZipMember>& members)
{
    // The path must not end in "/", or fileName() would be empty and the members would lose their
    // first step.
    const QString name = QFileInfo(full_path).fileName();
    struct stat status {};
    switch (entry_kind(full_path, status)) {
    case EntryKind::file:
        members.append(file_member(full_path, name, status));
        return;
    case EntryKind::folder: {
        const qsizetype before = members.size();
        add_folder_files(full_path, name, members);
        // Tests the whole walk, not each level: an empty subfolder beside files leaves no trace,
        // and only an item without any file below it gets "<folder>/".
        if (members.size() == before)
            members.append(folder_member(name, &status));
        return;
    }
    case EntryKind::other:
        // Also reached when the selected item is itself a link to a folder.
        throw ValueError(missing_local_source_text(full_path));
    }
}

void add_local_tree_members(const QString& full_path, const QString& name, QList<ZipMember>& members)
{
    struct stat status {};
    switch (entry_kind(full_path, status)) {
    case EntryKind::file:
        members.append(file_member(full_path, name, status));
        return;
    case EntryKind::folder: {
        const QStringList entries = entry_names(full_path);
        const qsizetype before = members.size();
        for (const QString& entry : entries) {
            const QString path = full_path + QLatin1Char('/') + entry;
            struct stat inner {};
            // The recursive call throws on `other`, which is right for the selected item only;
            // testing first lets links to folders and FIFOs inside a folder be passed over.
            if (entry_kind(path, inner) != EntryKind::other)
                add_local_tree_members(path, name + QLatin1Char('/') + entry, members);
        }
        // An empty subfolder counts as a member here: "p" holding only an empty "q" gives "p/q/"
        // and no "p/". A folder whose entries were all passed over gets its own entry.
        if (members.size() == before)
            members.append(folder_member(name, &status));
        return;
    }
    case EntryKind::other:
        throw ValueError(missing_local_source_text(full_path));
    }
}

void add_cloud_members(StorageProvider& provider, const QString& path, const CloudFetch& fetch,
                       QList<ZipMember>& members, const OperationContext& context)
{
    const QString normalised = normalised_cloud_path(path);
    const QString name = provider_item_name(normalised);
    const QList<TreeEntry> tree = provider.list_tree(normalised, context);
    // An empty tree can mean a file or an empty folder, so the item's row in its parent's listing
    // decides. That lookup throws ValueError when the item is gone.
    if (tree.isEmpty()) {
        const ProviderItem item = listed_item(provider, normalised, context);
        if (item.is_dir)
            members.append(folder_member(name));
        else
            members.append(cloud_file_member(item.path, name, item.size, item.modified, fetch));
        return;
    }
    const qsizetype before = members.size();
    for (const TreeEntry& entry : tree) {
        // Folder markers give no member: a folder of markers alone is "<item>/" below.
        if (entry.is_dir || entry.relative.isEmpty() || entry.relative.endsWith(QLatin1Char('/')))
            continue;
        const QString member_name = name + QLatin1Char('/') + entry.relative;
        // The fetch needs the full provider path, the member only the part from the item on: for
        // "bucket/docs" and "a/b.txt" the member is "docs/a/b.txt".
        members.append(cloud_file_member(join_provider_path({normalised, entry.relative}), member_name, entry.size,
                                         entry.modified, fetch));
    }
    if (members.size() == before)
        members.append(folder_member(name));
}

void add_cloud_tree_members(StorageProvider& provider, const QString& path, const QString& name,
                            const CloudFetch& fetch, QList<ZipMember>& members, const OperationContext& context)
{
    const QString normalised = normalised_cloud_path(path);
    const QList<ProviderItem> rows = provider.list(normalised, context);
    // No rows can mean a file or an empty folder. The row from the parent's listing settles it,
    // and add_cloud_item then appends the file or, after listing the folder once more, "<name>/".
    if (rows.isEmpty()) {
        add_cloud_item(provider, listed_item(provider, normalised, context), name, fetch, members, context);
        return;
    }
    for (const ProviderItem& row : rows)
        add_cloud_item(provider, row, name + QLatin1Char('/') + row.name, fetch, members, context);
}

}  // namespace cvn
