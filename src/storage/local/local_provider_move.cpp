// Moving on the local disk without losing the destination or the source.
#include "storage/local/local_provider.h"

#include "cvn/errors.h"
#include "cvn/platform/copy_tree.h"
#include "cvn/platform/entry_status.h"
#include "cvn/platform/make_folders.h"
#include "cvn/platform/remove_tree.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/unique_sibling.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace cvn {

using platform::SystemFailure;

bool LocalProvider::do_move(const QString& source, const QString& destination, bool overwrite,
                            const OperationContext&)
{
    const QString from = _full(source);
    const QString to = _full(destination);
    refuse_root(from);

    const std::optional<struct stat> source_status = platform::entry_status(from);
    if (!source_status)
        return false;
    const bool from_is_folder = S_ISDIR(source_status->st_mode);
    const std::optional<struct stat> target_status = platform::entry_status(to);
    const Destination target{target_status.has_value(), target_status && S_ISDIR(target_status->st_mode)};

    if (target.exists) {
        if (!overwrite)
            throw AlreadyExistsError(QStringLiteral("Destination already exists: ") + destination);
        if (target.is_folder && !from_is_folder)
            throw AlreadyExistsError(QStringLiteral("A folder already exists at '") + destination + '\'');
        if (from == to)
            return true;
    }
    // A folder copied into itself (possible across file systems) would never end.
    if (from_is_folder && from != to && lies_within(to, from))
        throw SystemFailure::on_paths(EINVAL, from, to);
    if (!target.exists) {
        const QString parent = QFileInfo(to).absolutePath();
        if (const int error = platform::make_folders(parent); error != 0)
            throw SystemFailure::on_path(error, parent);
    }
    transfer(from, from_is_folder, to, target);
    return true;
}

void LocalProvider::transfer(const QString& from, bool from_is_folder, const QString& to, Destination destination)
{
    const int error = put_in_place(from, from_is_folder, to, destination);
    if (error == EXDEV)
        copy_across(from, from_is_folder, to, destination);
    else if (error != 0)
        throw SystemFailure::on_paths(error, from, to);
}

int LocalProvider::put_in_place(const QString& from, bool from_is_folder, const QString& to, Destination destination)
{
    if (!destination.exists)
        return rename_(from, to, RenameMode::no_replace);
    // rename(2) swaps a file or link for another in one step.
    if (!destination.is_folder && !from_is_folder)
        return rename_(from, to, RenameMode::replace);

    // A folder (or a file that a folder replaces) cannot be swapped in one
    // step: it steps aside, and comes back if `from` cannot take its place.
    const QString aside = platform::unique_sibling(to, "old");
    if (const int error = rename_(to, aside, RenameMode::no_replace); error != 0)
        throw SystemFailure::on_paths(error, to, aside);
    if (const int error = rename_(from, to, RenameMode::no_replace); error != 0) {
        if (const int lost = rename_(aside, to, RenameMode::no_replace); lost != 0)
            throw SystemFailure::on_paths(lost, aside, to);
        return error;
    }
    if (const int error = platform::remove_tree(aside); error != 0)
        throw SystemFailure::on_path(error, aside);
    return 0;
}

void LocalProvider::copy_across(const QString& from, bool from_is_folder, const QString& to, Destination destination)
{
    // The copy is built beside the destination, so putting it in place is a
    // rename on one file system; until then neither side has changed.
    const QString staged = platform::unique_sibling(to, "part");
    platform::TreeCopyOptions options;
    options.links = platform::TreeCopyOptions::Links::keep;
    int error = 0;
    try {
        platform::copy_tree(from, staged, options);
        // The source goes next: its copy must be on disk first.
        platform::flush_copy(staged);
        error = put_in_place(staged, from_is_folder, to, destination);
    } catch (const UserError&) {
        (void)platform::remove_tree(staged);
        throw;
    }
    if (error != 0) {
        (void)platform::remove_tree(staged);
        throw SystemFailure::on_paths(error, from, to);
    }
    if (const int removal = platform::remove_tree(from); removal != 0)
        throw SystemFailure::on_path(removal, from);
}

}  // namespace cvn
