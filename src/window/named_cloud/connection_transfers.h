// Copies and moves with a named connection on either side, whether a paste or
// a drop asked for them: refused here when a side cannot take part, otherwise
// run as one named-cloud action on the runner (one at a time, with progress,
// Cancel and the activity watch). They never enter the transfer queue and ask
// no conflict question: the engine refuses any target that exists. GUI thread.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "cvn/ui/theme.h"
#include "transfers/named_transfer.h"
#include "transfers/transfer_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cvn {

class CloudActionRunner;
class ConnectionStore;
class ProviderFactory;

inline constexpr char CONNECTION_WRITE_ACCESS_FIRST[] =
    "Enable write access in Edit cloud and reconnect before writing to this connection.";
inline constexpr char CONNECTION_OPEN_A_BUCKET_FIRST[] = "Open a bucket before transferring files.";

// What the transfers ask of the window.
struct ConnectionTransfersHooks {
    std::function<const ConnectionStore&()> store;
    std::function<CloudActionRunner&()> runner;
    // Builds the two providers of each job, on the action's worker.
    std::function<const ProviderFactory&()> providers;
    // Where a refusal is said.
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
};

// Either side is a named connection.
bool involves_connection(const FolderSnapshot& source, const FolderSnapshot& target);
// A named connection that is connected with write access.
bool writable_connection(const ConnectionStore& store, const FolderSnapshot& folder);
// The bucket list: the built-in drive or an all-buckets connection, at its root.
bool lists_buckets(const ConnectionStore& store, const FolderSnapshot& folder);

// Why such a transfer may not start, or none: the target, and for a move the
// source, must be connected with write access; neither may be the bucket list
// of an all-buckets connection, except a source whose every item names its
// own path inside a bucket.
std::optional<QString> connection_transfer_refusal(const ConnectionStore& store, const FolderSnapshot& source,
                                                   const FolderSnapshot& target, const QList<TransferItem>& items,
                                                   TransferOperation operation);

class ConnectionTransfers {
public:
    explicit ConnectionTransfers(ConnectionTransfersHooks hooks, NamedTransferOptions options = {});

    // The items keep the names the caller settled; refusals go to the status line.
    void start(PaneId target_pane, const FolderSnapshot& source, const FolderSnapshot& target,
               const QList<TransferItem>& items, TransferOperation operation);

private:
    const ConnectionTransfersHooks hooks_;
    const NamedTransferOptions options_;
};

}  // namespace cvn
