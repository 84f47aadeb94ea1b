// What the window needs to know of a named connection before it writes there:
// the settings the connection store keeps for it. Until the store is part of
// the window, one lookup injected through its services answers.
#pragma once

#include <QString>

#include <functional>

namespace cvn {

struct NamedConnectionAccess {
    // "read_write", or anything else for read only.
    QString access_mode;
    bool disconnected = false;
    // The connection lists every bucket at its root; else its root is one bucket.
    bool all_buckets = false;

    bool writable() const { return access_mode == QLatin1String("read_write") && !disconnected; }
};

// The settings of the connection with this id (not its location id); a
// connection the store does not hold answers an empty record. GUI thread.
using NamedConnectionLookup = std::function<NamedConnectionAccess(const QString& connection_id)>;

}  // namespace cvn
