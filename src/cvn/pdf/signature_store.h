// The per-user vault of drawn signatures: one sealed PNG per file, nothing
// ever written in the clear, never reached through a storage provider.
// Failures are SignatureStoreError, whose text is for the user. GUI thread only.
#pragma once

#include "cvn/errors.h"
#include "cvn/platform/protect.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cvn::pdf {

class SignatureStoreError : public UserError {
public:
    using UserError::UserError;
};

class SignatureStore {
public:
    static constexpr char SUFFIX[] = ".dpapi";
    // A sealed 760 × 300 drawing is far below this; a larger file is refused
    // unread, so a planted huge or sparse file costs nothing to list or open.
    static constexpr qint64 MAX_FILE_BYTES = 4 * 1024 * 1024;

    // "Corvane/Signatures" under the local application data folder, sealed
    // with the current user's key; throws when no such folder is known.
    SignatureStore();
    // The vault in `folder`, sealed with the key at `key` (tests). The folder
    // must belong to the key's owner.
    SignatureStore(QString folder, platform::ProtectKeyPlace key);

    const QString& folder() const { return folder_; }
    // The keys of the stored signatures, ascending; none without a folder.
    // Names are not checked here.
    QStringList entries() const;
    // Refuses a key that is not 32 lower-case hex digits.
    QString path(const QString& key) const;
    // Seals first, so a failure writes nothing; never replaces a file.
    // Returns the new key.
    QString save(const QByteArray& png) const;
    QByteArray load(const QString& key) const;
    // Removes the key's file; a missing one fails with the system's text.
    void delete_entry(const QString& key) const;

private:
    QString folder_;
    platform::ProtectKeyPlace key_;
};

}  // namespace cvn::pdf
