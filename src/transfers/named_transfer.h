// Uploads and copies or moves that involve a named connection, run as one
// named-cloud action on its worker's thread: the other side is the local
// disk, the built-in cloud or a connection. Each job builds its own two
// providers through the factory and closes them at its end, whatever happens.
//
// A local file goes to a connection directly, create-only, and must not
// change while it goes up. Every other file passes through a private staging
// folder (staging_folder.h), after a test that its drive keeps the headroom,
// and lands create-only: nothing at the target is ever replaced, and a local
// target shows no file under its name until the file is complete. A move
// sends its source to its own Trash (the connection's, the local or the
// built-in cloud's) only once the item's copy is complete. A folder's files
// go a few at a time (private/file_pool.h), each thread with providers of its
// own, and the staging headroom counts every file staged at once.
//
// Failures leave as exceptions whose text is for the user: CloudWriteError
// with the texts below, ActionCancelled once the action's cancel was asked
// for (which also ends a request in flight), SkippedEntriesError naming
// entries that were left out while the rest was copied (links to nothing,
// links back into their folder, pipes, sockets and devices, names that are
// not text or not safe keys; a moved folder holding them is kept), a
// service's failure, which the runner words through safe_error, or a failure
// of this machine (a local name, file or disk, a staging folder) in its own
// words, as the local engine gives them. The first failure ends the job;
// items finished before it stay.
#pragma once

#include "cvn/locations.h"
#include "cvn/platform/free_space.h"
#include "transfers/transfer_item.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cvn {

class ActionProgress;
class ProviderFactory;

struct NamedTransferOptions {
    platform::FreeSpace free_space = platform::system_free_space;
    // Where staging folders are made; empty: the private temporary folder.
    QString staging_parent;
};

// Uploads each local file or folder (absolute paths) into `folder` of the
// connection at `location`, in order. A folder whose name is taken fails with
// "Destination folder already exists." before anything of it is written.
void upload_paths(const ProviderFactory& providers, const Location& location, const QString& folder,
                  const QStringList& local_paths, ActionProgress& progress);

// Copies or moves `items` of the source folder into the target folder.
void transfer(const ProviderFactory& providers, const FolderSnapshot& source, const FolderSnapshot& target,
              const QList<TransferItem>& items, TransferOperation operation, ActionProgress& progress,
              const NamedTransferOptions& options = {});

// "Copying file “a.txt”", "Moving folder “b”", "Copying 3 files / folders".
QString named_transfer_description(const QList<TransferItem>& items, TransferOperation operation);

}  // namespace cvn
