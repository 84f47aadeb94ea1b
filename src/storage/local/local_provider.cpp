/*
 * Lists, tests, deletes, trashes, creates and re-dates entries of the local disk below one root
 * folder. Operations that take a provider path turn it into an absolute one with _full() first, so
 * a path outside the root throws before the disk is touched. Deleting and trashing then refuse the
 * root itself and look for the entry before changing anything. Trashing only builds a destination
 * name and leaves the move to transfer(), which do_move uses as well. A missing item gives false
 * or an empty list, while failing to read, remove, trash or create throws.
 */
#include "storage/local/local_provider.h"

#include "cvn/errors.h"
#include "cvn/listing_order.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/entry_status.h"
#include "cvn/platform/exclusive_publish.h"
#include "cvn/platform/file_details.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/no_replace_rename.h"
#include "cvn/platform/remove_tree.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/text_name.h"
#include "cvn/platform/time_text.h"
#include "cvn/platform/time_text_formatter.h"
#include "cvn/platform/unique_sibling.h"
#include "cvn/platform/user_folders.h"
#include "cvn/provider_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace cvn {
namespace {

using platform::SystemFailure;

const QString ROOT_NOT_DELETABLE = QStringLiteral("Folder not allowed to be deleted");
// The trash may hold files from private folders: only the user may look in.
constexpr mode_t TRASH_FOLDER_MODE = 0700;

}  // namespace

int LocalProvider::system_rename(const QString& from, const QString& to, RenameMode mode)
{
    // Plain rename(2) silently replaces an existing file, so callers that must not lose the target
    // ask for no_replace.
    if (mode == RenameMode::no_replace)
        return platform::rename_no_replace(from, to);
    // The encoded names are temporaries that live until the end of this expression, so errno is
    // read before freeing them could change it.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// absolutePath() ties a relative root to the working directory at construction; a later change of
// directory does not move the root.
LocalProvider::LocalProvider(const QString& root, RenameFunction rename, QString mount_table_path)
    : root_(resolved_local_path(QDir(root).absolutePath()))
    , rename_(std::move(rename))
    , mount_table_path_(std::move(mount_table_path))
{
}

// An operation has to be named here to be offered; whatever reaches the default is reported as not
// offered.
bool LocalProvider::offers(ProviderOperation operation) const
{
    switch (operation) {
    case ProviderOperation::list:
    case ProviderOperation::iter_search:
    case ProviderOperation::exists:
    case ProviderOperation::create_folder:
    case ProviderOperation::delete_item:
    case ProviderOperation::trash:
    case ProviderOperation::move:
    case ProviderOperation::set_modified:
        return true;
    default:
        return false;
    }
}

bool LocalProvider::lies_within(const QString& path, const QString& folder)
{
    return local_path_within(path, folder);
}

QString LocalProvider::_full(const QString& path) const
{
    return require_local_path_under(root_, path);
}

QString LocalProvider::relative_path(const QString& full) const
{
    return local_path_below(full, root_);
}

void LocalProvider::refuse_root(const QString& full) const
{
    // Exact text comparison, so `full` has to be in the form _full() returns.
    if (full == root_)
        throw PermissionError(ROOT_NOT_DELETABLE);
}

QList<ProviderItem> LocalProvider::do_list(const QString& folder, const OperationContext&)
{
    const QString full = _full(folder);
    platform::DirectoryReader reader(QFile::encodeName(full), true);
    if (reader.error() == ENOENT || reader.error() == ENOTDIR)
        return {};
    const auto unreadable = [](int error) {
        return OperationError(QStringLiteral("Cannot read local folder: ") + platform::system_error_text(error));
    };
    if (reader.error() != 0)
        throw unreadable(reader.error());

    const QString relative = relative_path(full);
    // The root itself adds no prefix: "a.txt" stays "a.txt" there, and becomes "docs/a.txt" when
    // "docs" is listed.
    const QString prefix = relative.isEmpty() ? QString() : relative + '/';
    platform::TimeTextFormatter times;
    std::vector<ProviderItem> items;
    platform::DirectoryReader::Entry entry{};
    while (reader.next(entry)) {
        // Links are followed, so the kind, size and times are those of the target, unlike in the
        // search. An entry whose details cannot be read is left out and does not fail the whole
        // listing.
        const auto details = platform::read_file_details(reader.fd(), entry.name, platform::LinkMode::follow);
        if (!details)
            continue;
        ProviderItem item;
        // Without a text form the decoded name is only for showing, and the mark tells callers so.
        const std::optional<QString> name = platform::text_name(entry.name);
        item.name = name ? *name : QFile::decodeName(entry.name);
        item.name_not_text = !name;
        // Our own files being written (or left by a killed run) are not the user's.
        if (!details->is_dir && platform::is_unique_sibling_name(item.name, "part"))
            continue;
        item.path = prefix + item.name;
        item.is_dir = details->is_dir;
        item.size = details->is_dir ? 0 : details->size;
        if (details->created)
            item.created = times.text(*details->created);
        item.modified = times.text(details->modified);
        items.push_back(std::move(item));
    }
    // A read failure ends the loop just as the last entry does, so the error is tested again;
    // otherwise a partial listing would pass for a complete one.
    if (reader.error() != 0)
        throw unreadable(reader.error());

    // Sorting indices keeps the moves cheap; one lower-cased key per entry.
    std::vector<QString> keys;
    keys.reserve(items.size());
    for (const ProviderItem& item : items)
        keys.push_back(listing_name_key(item.name));
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The indices start in ascending order and the sort is stable, so equal keys stay in directory
    // order: files read as "b", "A", "a" give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return listed_before(items[a].is_dir, keys[a], items[b].is_dir, keys[b]);
    });
    QList<ProviderItem> result;
    result.reserve(qsizetype(items.size()));
    // Each index occurs exactly once in the order, so no item is moved from twice.
    for (const size_t i : order)
        result.push_back(std::move(items[i]));
    return result;
}

bool LocalProvider::do_exists(const QString& path, const OperationContext&)
{
    struct stat info {};
    // Any lstat failure counts as absent, including a parent folder that may not be searched.
    return ::lstat(QFile::encodeName(_full(path)).constData(), &info) == 0;
}

bool LocalProvider::do_delete_item(const QString& path, const OperationContext&)
{
    const QString full = _full(path);
    // Comes before any look at the disk, so the root is refused whatever its state.
    refuse_root(full);
    if (!platform::entry_status(full))
        return false;
    if (const int error = platform::remove_tree(full); error != 0)
        throw SystemFailure::on_path(error, full);
    return true;
}

QString LocalProvider::trash_root()
{
    return platform::local_app_data_folder() + QStringLiteral("/Wayfold/Trash");
}

bool LocalProvider::do_trash(const QString& path, const OperationContext&)
{
    const QString full = _full(path);
    refuse_root(full);
    const std::optional<struct stat> item = platform::entry_status(full);
    if (!item)
        return false;

    const QString folder = trash_root();
    if (const int error = platform::make_folders(folder, TRASH_FOLDER_MODE); error != 0)
        throw SystemFailure::on_path(error, folder);
    const QString stamp = platform::singapore_stamp(QDateTime::currentDateTimeUtc(), QStringLiteral("yyyyMMdd-HHmmss"));
    // Eight random hex digits keep apart items of the same name trashed within the same second.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8).toLower();
    const QString entry = folder + '/' + stamp + '-' + unique + '-' + QFileInfo(full).fileName();
    // The empty Destination says nothing is at the entry, so the rename runs as no_replace and an
    // unexpected name clash fails without overwriting. A trash on another file system is handled
    // by transfer() through a copy.
    transfer(full, S_ISDIR(item->st_mode), entry, {});

    const QString restore_note = entry + QStringLiteral(".restore.txt");
    // Written after the move, so no note describes an item that never left its place. An error
    // here is thrown with the item already in the trash.
    if (const int error = platform::publish_exclusive(restore_note, full.toUtf8()); error != 0)
        throw SystemFailure::on_path(error, restore_note);
    return true;
}

bool LocalProvider::do_create_folder(const QString& path, const QString& modified, const QString&, bool overwrite,
                                     const OperationContext&)
{
    const QString full = _full(path);
    // An existing folder is success only with overwrite, and it then keeps its contents and its
    // time: `modified` is applied to new folders only.
    if (platform::entry_status(full)) {
        if (!overwrite)
            return false;
        // isDir() follows links, so a link to a folder is accepted as the folder.
        if (!QFileInfo(full).isDir())
            throw AlreadyExistsError(QStringLiteral("A file already exists at '") + path + '\'');
        return true;
    }
    if (const int error = platform::make_folders(full); error != 0)
        throw SystemFailure::on_path(error, full);
    // The result is not looked at: the folder counts as created even if its time is refused with
    // false.
    if (!modified.isEmpty())
        set_modified(path, modified);
    return true;
}

bool LocalProvider::do_set_modified(const QString& path, const QString& time_text, const OperationContext&)
{
    const QString full = _full(path);
    struct stat info {};
    if (time_text.isEmpty() || time_text == QLatin1String("-")
        || ::lstat(QFile::encodeName(full).constData(), &info) != 0)
        return false;
    const std::optional<QDateTime> instant = platform::parse_time_text(time_text);
    if (!instant)
        return false;
    const struct timespec times[2] = {{instant->toSecsSinceEpoch(), 0}, {instant->toSecsSinceEpoch(), 0}};
    // Both slots, access then modification, get the same whole second, so any fraction in the text
    // is lost. With flags 0 a link is followed, and its target gets the times.
    return ::utimensat(AT_FDCWD, QFile::encodeName(full).constData(), times, 0) == 0;
}

}  // namespace cvn
