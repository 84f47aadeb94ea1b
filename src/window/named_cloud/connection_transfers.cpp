/*
 * Decides whether a copy or move that touches a named connection may begin, and passes it to the
 * action runner if so. start() asks connection_transfer_refusal() first; a refusal goes to the
 * status line and nothing runs. The refusal rests on small predicates that look the connection up
 * in the store by its location's root at each call.
 */
#include "window/named_cloud/connection_transfers.h"

#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "storage/connections/connection_store.h"
#include "transfers/transfer_sources.h"
#include "window/named_cloud/cloud_action_runner.h"

namespace cvn {
namespace {

bool is_connection(const FolderSnapshot& folder)
{
    return is_connection_location_id(folder.location().id());
}

bool at_connection_bucket_list(const ConnectionStore& store, const FolderSnapshot& folder)
{
    // The built-in drive lists buckets at its root too, so the connection test keeps it out of
    // this refusal.
    return is_connection(folder) && lists_buckets(store, folder);
}

}  // namespace

bool involves_connection(const FolderSnapshot& source, const FolderSnapshot& target)
{
    return is_connection(source) || is_connection(target);
}

bool writable_connection(const ConnectionStore& store, const FolderSnapshot& folder)
{
    // A connection the store has no entry for counts as not writable.
    const std::optional<ConnectionEntry> entry = store.entry(folder.location().root());
    return is_connection(folder) && entry && !entry->disconnected
        && entry->value(QStringLiteral("access_mode")) == QLatin1String("read_write");
}

bool lists_buckets(const ConnectionStore& store, const FolderSnapshot& folder)
{
    if (!folder.location().is_cloud() || !join_provider_path({folder.path()}).isEmpty())
        return false;
    if (!is_connection(folder))
        return true;
    const std::optional<ConnectionEntry> entry = store.entry(folder.location().root());
    return entry && entry->value(QStringLiteral("all_buckets")) == QLatin1String("true");
}

std::optional<QString> connection_transfer_refusal(const ConnectionStore& store, const FolderSnapshot& source,
                                                   const FolderSnapshot& target, const QList<TransferItem>& items,
                                                   TransferOperation operation)
{
    const bool move = operation == TransferOperation::cut;
    // Without the connection test a local folder would be refused, as writable_connection()
    // answers false for it.
    const auto refuses_writes = [&](const FolderSnapshot& folder) {
        return is_connection(folder) && !writable_connection(store, folder);
    };
    // Copying out of a read-only connection passes; cutting from it does not.
    if (refuses_writes(target) || (move && refuses_writes(source)))
        return QString::fromUtf8(CONNECTION_WRITE_ACCESS_FIRST);
    // Only the source gets the exception for items that name their own bucket; a target needs an
    // open one.
    if ((at_connection_bucket_list(store, source) && !every_source_inside_a_bucket(items))
        || at_connection_bucket_list(store, target))
        return QString::fromUtf8(CONNECTION_OPEN_A_BUCKET_FIRST);
    return std::nullopt;
}

ConnectionTransfers::ConnectionTransfers(ConnectionTransfersHooks hooks, NamedTransferOptions options)
    : hooks_(std::move(hooks)), options_(std::move(options))
{
}

void ConnectionTransfers::start(PaneId target_pane, const FolderSnapshot& source, const FolderSnapshot& target,
                                const QList<TransferItem>& items, TransferOperation operation)
{
    if (const std::optional<QString> refused =
            connection_transfer_refusal(hooks_.store(), source, target, items, operation)) {
        hooks_.show_status(*refused, ui::StatusKind::failure);
        return;
    }
    // The job outlives this call, so the folders, items and options are captured by value. The
    // factory is captured by pointer and must live until the job ends.
    hooks_.runner().start(
        target_pane,
        [providers = &hooks_.providers(), source, target, items, operation,
         options = options_](ProgressReporter& progress) {
            transfer(*providers, source, target, items, operation, progress, options);
        },
        named_transfer_description(items, operation));
}

}  // namespace cvn
