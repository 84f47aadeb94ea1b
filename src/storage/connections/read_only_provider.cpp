/*
 * Answers for a connection that can only be read: each write ends in the same ConnectionError, and
 * search in one that points to browsing. Nothing is sent and no state is kept.
 */
#include "storage/connections/read_only_provider.h"

#include "storage/connections/connection_error.h"

namespace cvn {
namespace {

[[noreturn]] void refuse_write()
{
    throw ConnectionError(QString::fromLatin1(READ_ONLY_CONNECTION));
}

}  // namespace

bool ReadOnlyProvider::offers(ProviderOperation operation) const
{
    // True for these operations means the call is answered here, not that it succeeds; each of
    // them throws. Every other operation is decided by offers_read, which says no in this class.
    switch (operation) {
    case ProviderOperation::search:
    case ProviderOperation::upload_file:
    case ProviderOperation::create_folder:
    case ProviderOperation::delete_item:
    case ProviderOperation::permanently_delete:
        return true;
    default:
        return offers_read(operation);
    }
}

bool ReadOnlyProvider::offers_read(ProviderOperation) const
{
    return false;
}

QList<ProviderItem> ReadOnlyProvider::do_search(const QString&, const OperationContext&)
{
    throw ConnectionError(
        QStringLiteral("Search this connection by browsing folders; recursive cloud search is not available."));
}

bool ReadOnlyProvider::do_upload_file(const QString&, const QString&, const QString&, const QString&, bool,
                                      const OperationContext&)
{
    // Needs no return value, since refuse_write is [[noreturn]]: callers get an exception, never
    // false.
    refuse_write();
}

bool ReadOnlyProvider::do_create_folder(const QString&, const QString&, const QString&, bool, const OperationContext&)
{
    refuse_write();
}

bool ReadOnlyProvider::do_delete_item(const QString&, const OperationContext&)
{
    refuse_write();
}

void ReadOnlyProvider::do_permanently_delete(const QString&, const OperationContext&)
{
    refuse_write();
}

}  // namespace cvn
