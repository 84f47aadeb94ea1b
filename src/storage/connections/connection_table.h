// "connections.json": the stored connections' non-secret settings, as a JSON
// array indented by two spaces with every non-ASCII character escaped.
#pragma once

#include "storage/connections/connection_fields.h"

#include <QByteArray>
#include <QList>

namespace cvn {

// The entries of the document that pass every test; an element that fails
// one is skipped. Anything but an array gives none.
QList<ConnectionEntry> parse_connection_table(const QByteArray& document);
// The settings in their order, then `id` and `secret_ref`, then `disconnected` when set.
QByteArray connection_table_text(const QList<ConnectionEntry>& entries);

}  // namespace cvn
