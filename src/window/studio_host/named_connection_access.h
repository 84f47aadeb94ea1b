// What the window needs to know of a named connection before it writes there:
// the settings the connection store keeps for it, and whether it writes at all.
#pragma once

#include <QString>

namespace cvn {

struct NamedConnectionAccess {
    // "read_write", or anything else for read only.
    QString access_mode;
    // The stored kind: "s3", "r2", "b2", …; empty off a named connection.
    QString provider;
    bool disconnected = false;
    // The connection lists every bucket at its root; else its root is one bucket.
    bool all_buckets = false;
    // Its provider makes writes at all (the S3-compatible ones do, create-only;
    // a connection that signs in through a browser reads only).
    bool takes_writes = false;

    bool writable() const { return access_mode == QLatin1String("read_write") && !disconnected; }
};

}  // namespace cvn
