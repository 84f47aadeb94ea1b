// Sealing small secrets for the current user: an authenticated cipher under
// a random key that only this user can read. The Linux stand-in of the
// system's per-user data protection, shared by every secret the program keeps.
#pragma once

#include "cvn/errors.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace cvn::platform {

enum class ProtectFailure {
    // The private key cannot be made, or the one there is not safe to use.
    no_private_key,
    // A blob did not open (another key, a changed byte, other associated data)
    // or could not be sealed.
    not_unlocked,
};

class ProtectError : public UserError {
public:
    explicit ProtectError(ProtectFailure failure);
    ProtectFailure failure() const { return failure_; }

private:
    ProtectFailure failure_;
};

// Where the key lives and whom it must belong to.
struct ProtectKeyPlace {
    QString path;
    uid_t owner = 0;

    // "<local app data>/Corvane/user-protect.key", owned by the effective user.
    static ProtectKeyPlace of_current_user();
};

// Seals `data` (or, with `decrypt`, opens a sealed blob) with the key of the
// current user; `entropy` binds the blob: it opens only with the same entropy.
// The key is made on first use (folder 0700, file 0600, published so that two
// first uses at once end with one key) and is never replaced. Throws ProtectError.
QByteArray protect(const QByteArray& data, bool decrypt = false, const QByteArray& entropy = {});
// The same with the key at `place`.
QByteArray protect_at(const ProtectKeyPlace& place, const QByteArray& data, bool decrypt, const QByteArray& entropy);

}  // namespace cvn::platform
