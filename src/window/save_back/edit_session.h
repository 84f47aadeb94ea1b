// One watched editable copy and what is known of it: the cloud object it
// came from, the version and content last known to be there, and how far a
// change of the copy has come towards being saved.
#pragma once

#include "storage/connections/edit_fingerprint.h"
#include "window/save_back/connection_provider_maker.h"
#include "window/save_back/copy_signature.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace cvn {

struct EditSession {
    QString local;   // absolute path of the copy
    QString remote;  // provider path of the object in its connection
    ConnectionProviderMaker factory;
    EditFingerprint fingerprint;  // the version the copy is based on
    QString saved_hash;           // lower-case hex SHA-256 last known in the cloud
    std::optional<CopySignature> signature;  // as last seen, none when it could not be
    // 0: nothing pending; 1: changed, waiting for a quiet poll.
    int stable = 0;
    // A save failed: this copy is never saved again.
    bool paused = false;
    // The watcher saw the copy change since the last poll, which the
    // signature may not show (a write that restored the same status).
    bool touched = false;
    // Which `add` made it, so a save's result never lands on a session that
    // replaced its own meanwhile.
    std::uint64_t serial = 0;
};

}  // namespace cvn
