// The Trash of every configured connection restored or purged in one run, on
// the action's worker: each connection's Trash roots in store order, each
// root once however many connections reach it, each entry on its own, so a
// failing entry or connection adds its line and the run goes on.
#pragma once

#include "storage/connections/connection_fields.h"

#include <QList>
#include <QString>

namespace cvn {

class ConnectionStore;
class ProgressReporter;

enum class BatchTrashOperation { restore, permanently_delete };

// The connection's name, or its id where it has none.
QString connection_display_name(const ConnectionEntry& entry);

// Restores (the entries stay in Trash) or purges every entry. Fails with
// CloudWriteError "<n> Trash item(s) processed; some items remain." and one
// line per failure when any failed; a cancel passes through.
void batch_trash(ConnectionStore& store, const QList<ConnectionEntry>& entries, BatchTrashOperation operation,
                 ProgressReporter& report);

}  // namespace cvn
