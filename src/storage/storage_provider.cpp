/*
 * Puts one guard in front of the provider operations. An entry point hands checked() its operation
 * and a pointer to its hook; checked() lets begin() refuse the call or runs the hook, which by
 * virtual dispatch is the provider's override. The hooks defined here throw NotOfferedError,
 * except the one that downloads and then asks for the time, which is built from two others. The
 * base class keeps no state between calls, so what init() and close() manage lives in the
 * provider.
 */
#include "storage/storage_provider.h"

#include "cvn/errors.h"

#include <utility>

namespace cvn {
namespace {

// The names end up in the NotOfferedError text. The switch has no default label, so a compiler
// that checks switches over enums can point out a new enumerator that has no name yet.
const char* operation_name(ProviderOperation operation)
{
    switch (operation) {
    case ProviderOperation::list: return "list";
    case ProviderOperation::search: return "search";
    case ProviderOperation::iter_search: return "iter_search";
    case ProviderOperation::exists: return "exists";
    case ProviderOperation::list_tree: return "list_tree";
    case ProviderOperation::get_modified: return "get_modified";
    case ProviderOperation::file_version: return "file_version";
    case ProviderOperation::download: return "download";
    case ProviderOperation::download_file: return "download_file";
    case ProviderOperation::upload_file: return "upload_file";
    case ProviderOperation::create_folder: return "create_folder";
    case ProviderOperation::delete_item: return "delete";
    case ProviderOperation::trash: return "trash";
    case ProviderOperation::restore_from_trash: return "restore_from_trash";
    case ProviderOperation::permanently_delete: return "permanently_delete";
    case ProviderOperation::copy_item: return "copy_item";
    case ProviderOperation::move: return "move";
    case ProviderOperation::set_modified: return "set_modified";
    }
    // Reached only by a value that has no case above; it keeps the function from running off its
    // end without a result.
    return "an unknown operation";
}

// Being noreturn lets the value-returning hooks below consist of this call alone, with no made-up
// result after it.
[[noreturn]] void not_offered(ProviderOperation operation)
{
    throw NotOfferedError(std::string("storage provider does not offer ") + operation_name(operation));
}

}  // namespace

void StorageProvider::begin(ProviderOperation operation, const OperationContext& context) const
{
    // The offer is tested before the cancel, so an operation that is not offered throws
    // NotOfferedError even when the context is already cancelled. Overriding a hook is therefore
    // not enough: offers() must name the operation too.
    if (!offers(operation))
        not_offered(operation);
    context.throw_if_cancelled();
}

// Params comes from the hook's signature and Args from the call. They are separate packs because a
// hook's "const QString&" and the argument passed for it may deduce to different types, which a
// single pack would reject. The hook's name must stay free of overloads, or its pointer type could
// not be deduced.
template <typename Result, typename... Params, typename... Args>
Result StorageProvider::checked(ProviderOperation operation, const OperationContext& context,
                                Result (StorageProvider::*hook)(Params...), Args&&... args)
{
    begin(operation, context);
    // Also serves hooks that return void, since a void expression may be returned from a void
    // function.
    return (this->*hook)(std::forward<Args>(args)...);
}

// These two skip begin(): they belong to no ProviderOperation and take no context, so a provider
// can be closed after its work was cancelled.
void StorageProvider::init() { do_init(); }
void StorageProvider::close() { do_close(); }

QList<ProviderItem> StorageProvider::list(const QString& folder, const OperationContext& context)
{
    // The context is passed twice, as in the calls below: first for the check before the start,
    // then for the hook, which has to poll it while it works.
    return checked(ProviderOperation::list, context, &StorageProvider::do_list, folder, context);
}

QList<ProviderItem> StorageProvider::search(const QString& query, const OperationContext& context)
{
    return checked(ProviderOperation::search, context, &StorageProvider::do_search, query, context);
}

void StorageProvider::iter_search(const QString& query, const HitCallback& on_hit, const OperationContext& context)
{
    // The callback goes to the hook as it is; ending the search when it returns false is the
    // hook's part.
    checked(ProviderOperation::iter_search, context, &StorageProvider::do_iter_search, query, on_hit, context);
}

bool StorageProvider::exists(const QString& path, const OperationContext& context)
{
    // A refusal or an early cancel throws, so neither can be mistaken for "nothing there".
    return checked(ProviderOperation::exists, context, &StorageProvider::do_exists, path, context);
}

QList<TreeEntry> StorageProvider::list_tree(const QString& folder, const OperationContext& context)
{
    return checked(ProviderOperation::list_tree, context, &StorageProvider::do_list_tree, folder, context);
}

QString StorageProvider::get_modified(const QString& path, const OperationContext& context)
{
    return checked(ProviderOperation::get_modified, context, &StorageProvider::do_get_modified, path, context);
}

FileVersion StorageProvider::file_version(const QString& path, const OperationContext& context)
{
    return checked(ProviderOperation::file_version, context, &StorageProvider::do_file_version, path, context);
}

QByteArray StorageProvider::download(const QString& path, const OperationContext& context)
{
    // The content comes back as one byte array and so is held in memory whole; download_file()
    // takes a local file as its target instead.
    return checked(ProviderOperation::download, context, &StorageProvider::do_download, path, context);
}

bool StorageProvider::download_file(const QString& path, const QString& local_file, const OperationContext& context,
                                    const DownloadTerms& terms)
{
    // The terms are not looked at here: holding the download to the expected tag, version and size
    // is up to the hook.
    return checked(ProviderOperation::download_file, context, &StorageProvider::do_download_file,
                   path, local_file, context, terms);
}

QString StorageProvider::download_file_and_time(const QString& path, const QString& local_file,
                                                const OperationContext& context, const DownloadTerms& terms)
{
    // There is no separate operation for this call, so begin() asks about download_file alone. A
    // provider that keeps the default hook needs a working do_get_modified() as well.
    return checked(ProviderOperation::download_file, context, &StorageProvider::do_download_file_and_time,
                   path, local_file, context, terms);
}

bool StorageProvider::upload_file(const QString& local_file, const QString& path, const QString& modified,
                                  const QString& created, bool overwrite, const OperationContext& context)
{
    // Four texts in a row share one type, so the compiler cannot notice a swap: the local file
    // comes first, then the provider path, then modified before created.
    return checked(ProviderOperation::upload_file, context, &StorageProvider::do_upload_file,
                   local_file, path, modified, created, overwrite, context);
}

bool StorageProvider::create_folder(const QString& path, const QString& modified, const QString& created,
                                    bool overwrite, const OperationContext& context)
{
    return checked(ProviderOperation::create_folder, context, &StorageProvider::do_create_folder,
                   path, modified, created, overwrite, context);
}

bool StorageProvider::delete_item(const QString& path, const OperationContext& context)
{
    // The enumerator is delete_item because "delete" is a keyword; only the name in the error text
    // is the short one.
    return checked(ProviderOperation::delete_item, context, &StorageProvider::do_delete_item, path, context);
}

bool StorageProvider::trash(const QString& path, const OperationContext& context)
{
    return checked(ProviderOperation::trash, context, &StorageProvider::do_trash, path, context);
}

bool StorageProvider::restore_from_trash(const QString& path, const OperationContext& context)
{
    return checked(ProviderOperation::restore_from_trash, context, &StorageProvider::do_restore_from_trash,
                   path, context);
}

void StorageProvider::permanently_delete(const QString& path, const OperationContext& context)
{
    // Returns nothing, unlike delete_item(), so a caller learns of a failure only through an
    // exception.
    checked(ProviderOperation::permanently_delete, context, &StorageProvider::do_permanently_delete, path, context);
}

bool StorageProvider::copy_item(const QString& source, const QString& destination, bool overwrite,
                                const OperationContext& context)
{
    return checked(ProviderOperation::copy_item, context, &StorageProvider::do_copy_item,
                   source, destination, overwrite, context);
}

bool StorageProvider::move(const QString& source, const QString& destination, bool overwrite,
                           const OperationContext& context)
{
    // The header's default for overwrite is false here but true for copy_item(), so a call that
    // leaves it out behaves differently in the two.
    return checked(ProviderOperation::move, context, &StorageProvider::do_move,
                   source, destination, overwrite, context);
}

bool StorageProvider::set_modified(const QString& path, const QString& time_text, const OperationContext& context)
{
    // The time is handed on as text, unparsed; reading it is left to the hook.
    return checked(ProviderOperation::set_modified, context, &StorageProvider::do_set_modified,
                   path, time_text, context);
}

// The hooks of operations a provider does not offer; begin() stops every call
// before them unless offers() and the overrides disagree.
QList<ProviderItem> StorageProvider::do_list(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::list);
}
QList<ProviderItem> StorageProvider::do_search(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::search);
}
void StorageProvider::do_iter_search(const QString&, const HitCallback&, const OperationContext&)
{
    // Does not fall back on do_search(), nor the other way round: a provider that wants both has
    // to offer and override both.
    not_offered(ProviderOperation::iter_search);
}
bool StorageProvider::do_exists(const QString&, const OperationContext&) { not_offered(ProviderOperation::exists); }
QList<TreeEntry> StorageProvider::do_list_tree(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::list_tree);
}
QString StorageProvider::do_get_modified(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::get_modified);
}
FileVersion StorageProvider::do_file_version(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::file_version);
}
QByteArray StorageProvider::do_download(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::download);
}
bool StorageProvider::do_download_file(const QString&, const QString&, const OperationContext&, const DownloadTerms&)
{
    not_offered(ProviderOperation::download_file);
}
QString StorageProvider::do_download_file_and_time(const QString& path, const QString& local_file,
                                                   const OperationContext& context, const DownloadTerms& terms)
{
    // Calls the hooks directly, so begin() is not run again and a cancel between the two steps is
    // seen only if a hook polls for it. An exception from the download skips the question for the
    // time.
    do_download_file(path, local_file, context, terms);
    // Asked after the download, so this is the time the provider gives at that later moment.
    return do_get_modified(path, context);
}
bool StorageProvider::do_upload_file(const QString&, const QString&, const QString&, const QString&, bool,
                                     const OperationContext&)
{
    not_offered(ProviderOperation::upload_file);
}
bool StorageProvider::do_create_folder(const QString&, const QString&, const QString&, bool, const OperationContext&)
{
    not_offered(ProviderOperation::create_folder);
}
bool StorageProvider::do_delete_item(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::delete_item);
}
bool StorageProvider::do_trash(const QString&, const OperationContext&) { not_offered(ProviderOperation::trash); }
bool StorageProvider::do_restore_from_trash(const QString&, const OperationContext&)
{
    // Trash, restore and permanent deletion are three operations, each offered by itself.
    not_offered(ProviderOperation::restore_from_trash);
}
void StorageProvider::do_permanently_delete(const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::permanently_delete);
}
bool StorageProvider::do_copy_item(const QString&, const QString&, bool, const OperationContext&)
{
    not_offered(ProviderOperation::copy_item);
}
bool StorageProvider::do_move(const QString&, const QString&, bool, const OperationContext&)
{
    // No default builds a move from a copy and a delete; a provider without its own move does not
    // offer one.
    not_offered(ProviderOperation::move);
}
bool StorageProvider::do_set_modified(const QString&, const QString&, const OperationContext&)
{
    not_offered(ProviderOperation::set_modified);
}

}  // namespace cvn
