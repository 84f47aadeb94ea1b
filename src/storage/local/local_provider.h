// The provider of the local disk: provider paths relative to one root folder,
// "/" by default.
#pragma once

#include "cvn/platform/mount_table.h"
#include "storage/storage_provider.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace cvn {

class LocalProvider : public StorageProvider {
public:
    enum class RenameMode { replace, no_replace };
    // rename(2) as the provider performs it: 0 or the errno. Tests put in a
    // version that fails chosen steps (EXDEV, a failing disk).
    using RenameFunction = std::function<int(const QString& from, const QString& to, RenameMode mode)>;

    // The real rename(2) / renameat2(RENAME_NOREPLACE).
    static int system_rename(const QString& from, const QString& to, RenameMode mode);

    // Whether the absolute, normalised `path` is `folder` or lies below it
    // (exact comparison: Linux names are case-sensitive).
    static bool lies_within(const QString& path, const QString& folder);

    // The root is kept in absolute, cleaned form. The search reads the mounts
    // from `mount_table_path` (tests give a table of their own).
    explicit LocalProvider(const QString& root = QStringLiteral("/"), RenameFunction rename = system_rename,
                           QString mount_table_path = QLatin1String(platform::MOUNT_TABLE_PATH));

    QString root() const { return root_; }

    bool offers(ProviderOperation operation) const override;

    // The absolute local path of a provider path ("\" counts as "/"; a path
    // starting with "/" starts from the file system's root). Throws ValueError
    // "Path escapes local root" for drive-qualified paths ("C:/x", "D:x") and
    // for anything that resolves outside the root, before touching the disk.
    QString _full(const QString& path) const;

    // "Wayfold/Trash" in the local application data folder.
    static QString trash_root();

protected:
    // Folders first, then by lower-cased name, ties in directory order. A
    // missing folder or a file gives an empty list; an unreadable folder
    // throws OperationError "Cannot read local folder: {error}". An entry
    // whose name is not text is listed marked `name_not_text`.
    QList<ProviderItem> do_list(const QString& folder, const OperationContext& context) override;

    // Streams hits in the order found: the working folder first, then the
    // user's folders, the rest of the root last, hidden folders at the end.
    // Each folder is read once, known by its device and inode, so a bind
    // mount or a start folder reached through a link gives its hits once.
    // Folders are opened from their parent's descriptor, so a tree deeper
    // than PATH_MAX is searched whole, with a bounded number of open folders.
    // Links are never followed. Never entered unless the root lies in them:
    // /proc, /sys, /dev, /run and every pseudo file system of the mount
    // table, and every network or FUSE mount but one holding the home or the
    // working folder (each is a location of its own, and one that hangs
    // must not hold this search). Stops as soon as `on_hit` returns false;
    // a cancelled context stops it before the next folder with OperationCancelled.
    // Unreadable folders and entries are skipped; nothing is thrown for them.
    // A hit whose name is not text is marked `name_not_text`; a folder so
    // named is not entered (no path built from its shown name reaches it).
    void do_iter_search(const QString& query, const HitCallback& on_hit, const OperationContext& context) override;

    // Whether anything is at the path, a dangling link included.
    bool do_exists(const QString& path, const OperationContext& context) override;

    // Permanent removal, a folder with its contents. Throws PermissionError
    // "Folder not allowed to be deleted" for the root; false when nothing is there.
    bool do_delete_item(const QString& path, const OperationContext& context) override;

    // Moves the item into trash_root() as "<yyyymmdd>-<HHMMSS>-<8 hex>-<name>"
    // (Singapore time) with "<that>.restore.txt" beside it holding the former
    // absolute path. Refuses the root like delete_item; false when nothing is there.
    bool do_trash(const QString& path, const OperationContext& context) override;

    // Without overwrite, anything at the destination fails with
    // AlreadyExistsError "Destination already exists: {dst}". With overwrite,
    // a file onto a folder fails with "A folder already exists at '{dst}'";
    // otherwise the destination is replaced only once the new data is in
    // place, and restored when the move fails. Across file systems the source
    // is copied, then deleted; a failed copy leaves both sides as they were.
    // False when the source is missing; the root is refused like delete_item.
    bool do_move(const QString& source, const QString& destination, bool overwrite,
                 const OperationContext& context) override;

    // `created` is not used: the local disk cannot set a creation time.
    bool do_create_folder(const QString& path, const QString& modified, const QString& created, bool overwrite,
                          const OperationContext& context) override;

    // Sets access and modification time; false when nothing is there or the
    // time text is empty, "-", malformed, or the system refuses.
    bool do_set_modified(const QString& path, const QString& time_text, const OperationContext& context) override;

private:
    // What is at a destination before a move.
    struct Destination {
        bool exists = false;
        bool is_folder = false;
    };

    void refuse_root(const QString& full) const;
    QString relative_path(const QString& full) const;

    // Moves `from` to `to` (local paths), copying across file systems.
    void transfer(const QString& from, bool from_is_folder, const QString& to, Destination destination);
    // Renames `from` onto `to`; an existing `to` is replaced only once `from`
    // is in its place and restored otherwise. Returns 0 or the errno of
    // renaming `from` itself (EXDEV: another file system); throws for the rest.
    int put_in_place(const QString& from, bool from_is_folder, const QString& to, Destination destination);
    void copy_across(const QString& from, bool from_is_folder, const QString& to, Destination destination);

    QString root_;
    RenameFunction rename_;
    QString mount_table_path_;
};

}  // namespace cvn
