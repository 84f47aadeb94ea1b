// Cleaning up what killed runs left behind, from the in-flight journal: part
// files of downloads still on disk and multipart uploads still open on the
// built-in account.
#pragma once

#include "cvn/cloud/account_settings.h"

#include <atomic>
#include <chrono>

namespace cvn::cloud {

struct LeftoverLimits {
    int entries = 64;  // per start; the rest waits for the next one
    std::chrono::milliseconds time{20000};
};

struct LeftoverCleanup {
    int removed = 0;
    int failed = 0;  // still in the journal, tried again at the next start
};

// Runs on the calling thread. A part file is removed only when its name has
// the part-file form and it is a regular file (a link is never followed); an
// upload is aborted only when it was opened on `account`'s endpoint. Entries
// that cannot be acted on are dropped from the journal. Stops when
// `cancelled` is set or the time is up.
LeftoverCleanup clean_up_leftovers(const AccountSettings& account, const std::atomic<bool>& cancelled,
                                   const LeftoverLimits& limits = {});

// The start-up notice of a cleanup that left something; empty otherwise.
QString leftover_cleanup_notice(const LeftoverCleanup& cleanup);

}  // namespace cvn::cloud
