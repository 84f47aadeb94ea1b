// The per-user vault of drawn signatures: one sealed PNG per file, nothing
// ever written in the clear, never reached through a storage provider.
// Failures are SignatureStoreError, whose text is for the user. GUI thread only.
#pragma once

#include "cvn/errors.h"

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

    // The vault under the local application data folder; throws when that
    // folder is not known.
    SignatureStore();
    // The vault in `folder` (tests).
    explicit SignatureStore(QString folder);

    const QString& folder() const { return folder_; }
    // The keys of the stored signatures, ascending; none without a folder.
    // Names are not checked here.
    QStringList entries() const;
    // Refuses a key that is not 32 lower-case hex digits.
    QString path(const QString& key) const;
    // Seals first, so a failure writes nothing; returns the new key.
    QString save(const QByteArray& png) const;
    QByteArray load(const QString& key) const;
    void delete_entry(const QString& key) const;

private:
    QString folder_;
};

}  // namespace cvn::pdf
