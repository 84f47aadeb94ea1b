// Cleaning up what killed runs left behind, from the in-flight journal: part
// files of downloads and staging folders of transfers and ZIP jobs still on
// disk, and multipart uploads still open on the built-in account or a named
// connection.
#pragma once

#include "cvn/cloud/account_settings.h"

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace cvn::cloud {

struct LeftoverLimits {
    int entries = 64;  // per start; the rest waits for the next one
    std::chrono::milliseconds time{20000};
};

struct LeftoverCleanup {
    int removed = 0;
    int failed = 0;  // still in the journal, tried again at the next start
};

// Aborts an upload a run left open on a named connection (its fields name the
// connection): true once it is gone, false when it must wait for the next
// start, none when nothing can act on it (the connection is gone). Throws nothing.
using ConnectionUploadAbort =
    std::function<std::optional<bool>(const QJsonObject& fields, const std::atomic<bool>& cancelled)>;

// Runs on the calling thread. A part file is removed only when its name has
// the part-file form and it is a regular file, a staging folder only when it
// is named so directly in the private temporary folder and is a folder (a
// link is never followed); an upload is aborted only when it was opened on
// `account`'s endpoint, or on a connection through `connection_uploads`.
// Entries that cannot be acted on are dropped from the journal. Stops when
// `cancelled` is set or the time is up.
LeftoverCleanup clean_up_leftovers(const AccountSettings& account, const std::atomic<bool>& cancelled,
                                   const LeftoverLimits& limits = {},
                                   const ConnectionUploadAbort& connection_uploads = {});

// The start-up notice of a cleanup that left something; empty otherwise.
QString leftover_cleanup_notice(const LeftoverCleanup& cleanup);

}  // namespace cvn::cloud
