// The named connections of one preferences file: their settings in
// "cloud-<16 hex>/connections.json" beside it, their secrets sealed one file
// per connection ("<secret_ref>.dpapi"), and in memory their status words and
// disconnect generations.
//
// Shared by the GUI thread and background workers. `secrets`, `save`, `remove`
// and `disconnect` run under one re-entrant lock, file writes and sealing
// included. `entries()` is replaced whole by every change, never changed in
// place, so a reader on any thread keeps a consistent table without the lock.
#pragma once

#include "cvn/locations.h"
#include "storage/connections/connection_fields.h"
#include "storage/connections/object_client_settings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace cvn {

class StorageProvider;

// Seals `data` for the current user, or with `decrypt` opens it; `entropy`
// binds the blob. Fails with ConnectionError (status "Sign-in required").
using Protector = std::function<QByteArray(const QByteArray& data, bool decrypt, const QByteArray& entropy)>;

// The per-user sealing of the platform, its failures as ConnectionErrors.
QByteArray protect_secret(const QByteArray& data, bool decrypt, const QByteArray& entropy);

class ConnectionStore {
public:
    using Entries = QList<ConnectionEntry>;

    // Computes the folder and loads the table; creates nothing, contacts nothing.
    explicit ConnectionStore(const QString& preferences_path, Protector protector = protect_secret,
                             ObjectClientOptions client_options = {});
    ConnectionStore(const ConnectionStore&) = delete;
    ConnectionStore& operator=(const ConnectionStore&) = delete;
    ~ConnectionStore();

    const QString& root() const { return root_; }
    const QString& path() const { return path_; }
    const ObjectClientOptions& client_options() const { return client_options_; }

    // The table in store order. Any thread.
    std::shared_ptr<const Entries> entries() const;
    std::optional<ConnectionEntry> entry(const QString& ident) const;

    // The connection's decrypted secret record. A protector failure passes
    // through; an unreadable file or record fails with the saved-credentials
    // message (status "Sign-in required").
    ConnectionSecrets secrets(const QString& ident);
    // Adds a connection (no `ident`) or replaces one's settings and secrets,
    // under a new secret file. With `generation`, a disconnect since that
    // generation refuses the save. A failed save leaves the table, entries,
    // statuses and the old secret file as they were.
    ConnectionEntry save(const ConnectionFields& settings, const ConnectionSecrets& secrets,
                         const std::optional<QString>& ident = std::nullopt,
                         std::optional<int> generation = std::nullopt);
    // Renews the connection's secrets so that two users of one connection
    // never both spend the same refresh token: one renewal of the store runs
    // at a time; when the store still holds `held`, saves and returns what
    // `renew` gives, and when another user saved a newer record meanwhile,
    // returns that without calling `renew`. `renew` (a network call) runs
    // without the store's lock, so a disconnect meanwhile does not wait for
    // it; a disconnect since `generation`, or the connection gone, fails with
    // the disconnected message and saves nothing.
    ConnectionSecrets renew_secrets(const QString& ident, int generation, const ConnectionSecrets& held,
                                    const std::function<ConnectionSecrets()>& renew);
    // Throws the file-system failure when the table cannot be written.
    void remove(const QString& ident);
    void disconnect(const QString& ident);

    Location location(const ConnectionEntry& entry) const;
    // A provider for the connection, the caller's to close; a disconnected one
    // is refused before its secrets are read.
    std::unique_ptr<StorageProvider> provider(const QString& ident);

    static ConnectionFields validate(const ConnectionFields& settings, const ConnectionSecrets& secrets);

    // Status words, a display hint: empty when none was set. Any thread.
    QString status(const QString& ident) const;
    void set_status(const QString& ident, const QString& status);
    // Raised by every disconnect; 0 for a connection never disconnected. Any thread.
    int generation(const QString& ident) const;

private:
    QByteArray entropy(const QString& ident) const;
    QString secret_path(const QString& secret_ref) const;
    void write_table(const Entries& entries) const;
    void publish(Entries entries);
    const ConnectionEntry& held_entry(const Entries& entries, const QString& ident) const;

    QString root_;
    QString path_;
    Protector protector_;
    ObjectClientOptions client_options_;
    std::recursive_mutex lock_;
    std::mutex renewal_mutex_;
    mutable std::mutex entries_mutex_;
    std::shared_ptr<const Entries> entries_;
    mutable std::mutex state_mutex_;
    QHash<QString, QString> statuses_;
    QHash<QString, int> generations_;
};

}  // namespace cvn
