/*
 * Keeps named cloud connections on disk and in memory: a JSON table of settings, and for each
 * connection a sealed file of secrets that the table finds by a random reference. A change takes
 * the store lock, copies the entry list, alters the copy, writes the table and only then swaps the
 * copy in for readers. A save writes the new secret file before the table and deletes the old one
 * after it, so the table never names a file still to be written. Disconnect generations let a slow
 * sign-in or renewal notice a disconnect that came in between.
 */
#include "storage/connections/connection_store.h"

#include "cvn/location_ids.h"
#include "cvn/platform/exclusive_publish.h"
#include "cvn/platform/private_folder.h"
#include "cvn/platform/protect.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_kinds.h"
#include "storage/connections/connection_providers.h"
#include "storage/connections/connection_table.h"
#include "storage/connections/connection_validation.h"
#include "storage/storage_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn {
namespace {

// Binds a secret file to this program, its store folder and its connection.
constexpr char ENTROPY_TAG[] = "corvane-connection-secret-v1";
constexpr char ENTROPY_SEPARATOR = '\n';
constexpr mode_t SECRET_FILE_MODE = 0600;

const QString SAVE_FAILED = QStringLiteral("Could not save this connection. Check local profile permissions.");

QString new_uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The preferences file with every link in its path resolved, the file itself
// included when it exists.
QString resolved_path(const QString& path)
{
    const QFileInfo file(path);
    // Qt gives an empty canonical path for a file that does not exist, so before the first
    // preferences save only the folder can be resolved. With /link pointing to /home/u,
    // /link/prefs.json becomes /home/u/prefs.json both before and after the file exists, unless
    // the file is itself a link. The store folder's name is a hash of this path, so a differing
    // spelling would open another store.
    const QString canonical = file.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? absolute_normalized_path(path) : QDir(folder).filePath(file.fileName());
}

// Written to a private sibling of its own (so two stores on one profile never
// write into one temporary file), flushed to disk, then renamed over the table.
void replace_file(const QString& path, const QByteArray& content)
{
    platform::StagedFile staged(path);
    qsizetype done = 0;
    // write() may take fewer bytes than asked: of 10 bytes it may accept 6, and the next call
    // sends the 4 from offset 6. An interrupted call is repeated, and a result of 0 is raised as
    // EIO because retrying it could loop forever.
    while (done < content.size()) {
        const ssize_t written = ::write(staged.fd(), content.constData() + done, std::size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw platform::SystemFailure::on_path(written < 0 ? errno : EIO, path);
        done += written;
    }
    // The data must reach the disk before the rename in commit(), or a crash could leave the new
    // name on an incomplete table.
    if (::fsync(staged.fd()) != 0)
        throw platform::SystemFailure::on_path(errno, path);
    staged.close();
    staged.commit();
}

QByteArray secret_record_text(const ConnectionSecrets& secrets)
{
    QJsonObject record;
    for (auto field = secrets.begin(); field != secrets.end(); ++field) {
        // Fields that are not secret are dropped here, so the sealed record can hold less than the
        // caller passed in.
        if (is_secret_field(field.key()))
            record.insert(field.key(), field.value());
    }
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

ConnectionError removed_connection()
{
    return ConnectionError(QStringLiteral("This connection was removed. Add it again to reconnect."));
}

}  // namespace

QByteArray protect_secret(const QByteArray& data, bool decrypt, const QByteArray& entropy)
{
    try {
        return platform::protect(data, decrypt, entropy);
    } catch (const platform::ProtectError& error) {
        throw ConnectionError(error.message(), QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
    }
}

ConnectionStore::ConnectionStore(const QString& preferences_path, Protector protector,
                                 ObjectClientOptions client_options)
    : protector_(std::move(protector))
    , client_options_(std::move(client_options))
{
    const QString preferences = resolved_path(preferences_path);
    // Two preferences files in one folder hash to different names and so get separate stores. A
    // preferences file that is moved or renamed gets a new name too, and starts with an empty
    // table.
    root_ = QDir(QFileInfo(preferences).absolutePath())
                .filePath(QStringLiteral("cloud-") + sha256_hex_prefix(preferences, 16));
    path_ = QDir(root_).filePath(QStringLiteral("connections.json"));
    QFile table(path_);
    auto loaded = std::make_shared<Entries>();
    if (table.open(QIODevice::ReadOnly))
        *loaded = parse_connection_table(table.readAll());
    // Only disconnected entries get a status at load; the others report an empty one until
    // something sets it. Generations are not stored and start again from 0, while the table's flag
    // carries the disconnect over a restart.
    for (const ConnectionEntry& entry : *loaded) {
        if (entry.disconnected)
            statuses_.insert(entry.id, QString::fromLatin1(STATUS_DISCONNECTED));
    }
    entries_ = std::move(loaded);
}

ConnectionStore::~ConnectionStore() = default;

std::shared_ptr<const ConnectionStore::Entries> ConnectionStore::entries() const
{
    // The mutex covers only the copying of the pointer. The caller's copy keeps its list alive
    // even after a later change has replaced it.
    const std::lock_guard guard(entries_mutex_);
    return entries_;
}

std::optional<ConnectionEntry> ConnectionStore::entry(const QString& ident) const
{
    for (const ConnectionEntry& entry : *entries()) {
        if (entry.id == ident)
            return entry;
    }
    return std::nullopt;
}

// The result refers into `entries`, so the caller must hold on to that list while using it; the
// callers here keep the shared pointer in a local for this. An unknown id throws the
// removed-connection error.
const ConnectionEntry& ConnectionStore::held_entry(const Entries& entries, const QString& ident) const
{
    for (const ConnectionEntry& entry : entries) {
        if (entry.id == ident)
            return entry;
    }
    throw removed_connection();
}

QByteArray ConnectionStore::entropy(const QString& ident) const
{
    // Sealing and opening must pass the same bytes. They include the store folder and the
    // connection's id, so either one changing after a save gives different entropy for the old
    // secret file.
    return QByteArray(ENTROPY_TAG) + ENTROPY_SEPARATOR + QDir(root_).absolutePath().toUtf8() + ENTROPY_SEPARATOR
        + ident.toUtf8();
}

QString ConnectionStore::secret_path(const QString& secret_ref) const
{
    return QDir(root_).filePath(secret_ref + QStringLiteral(".dpapi"));
}

void ConnectionStore::write_table(const Entries& entries) const
{
    replace_file(path_, connection_table_text(entries));
}

// Called with `lock_` held and after write_table() has succeeded, so readers never see a change
// that the disk refused.
void ConnectionStore::publish(Entries entries)
{
    auto table = std::make_shared<const Entries>(std::move(entries));
    const std::lock_guard guard(entries_mutex_);
    entries_ = std::move(table);
}

ConnectionSecrets ConnectionStore::secrets(const QString& ident)
{
    // The lock is held until the file is read. A save or removal deletes the old secret file after
    // publishing, and without the lock that could happen between looking up the reference and
    // opening the file.
    const std::lock_guard guard(lock_);
    const auto table = entries();
    const ConnectionEntry& entry = held_entry(*table, ident);
    const QString unreadable = QStringLiteral("Saved credentials cannot be read. Reconnect this cloud connection.");
    QFile file(secret_path(entry.secret_ref));
    if (!file.open(QIODevice::ReadOnly))
        throw ConnectionError(unreadable, QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
    const QByteArray opened = protector_(file.readAll(), true, entropy(ident));
    const QJsonDocument record = QJsonDocument::fromJson(opened);
    if (!record.isObject())
        throw ConnectionError(unreadable, QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
    ConnectionSecrets secrets;
    const QJsonObject fields = record.object();
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        // One value that is not a string refuses the whole record, so a caller never gets part of
        // its credentials.
        if (!field.value().isString())
            throw ConnectionError(unreadable, QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
        secrets.insert(field.key(), field.value().toString());
    }
    return secrets;
}

ConnectionEntry ConnectionStore::save(const ConnectionFields& settings, const ConnectionSecrets& secrets,
                                      const std::optional<QString>& ident, std::optional<int> generation)
{
    const ConnectionFields validated = validate(settings, secrets);
    const std::lock_guard guard(lock_);
    // Checked under the lock that disconnect() also takes, so no disconnect can slip in between
    // this test and the publish. A sign-in begun at generation 0 is refused once a disconnect has
    // raised it to 1.
    if (ident && generation && *generation != this->generation(*ident))
        throw ConnectionError(
            QStringLiteral("This connection was disconnected during verification. Reconnect to try again."),
            QString::fromLatin1(STATUS_DISCONNECTED));
    const auto table = entries();
    std::optional<ConnectionEntry> previous;
    if (ident) {
        previous = held_entry(*table, *ident);
        if (QUuid::fromString(*ident).isNull())
            throw removed_connection();
    }

    ConnectionEntry entry;
    // The entry is built anew instead of copied from `previous`, so saving a disconnected
    // connection again does not carry its flag over.
    entry.settings = validated;
    entry.id = ident ? *ident : new_uuid();
    // A replacement gets a new reference as well. The old secret file stays untouched, and the
    // table on disk keeps naming it until the new table is in place.
    entry.secret_ref = new_uuid();
    const QByteArray sealed = protector_(secret_record_text(secrets), false, entropy(entry.id));
    const QString secret_file = secret_path(entry.secret_ref);
    // The preferences folder may not exist yet: nothing was saved there so far.
    try {
        platform::make_private_folder(root_);
    } catch (const platform::SystemFailure&) {
        throw ConnectionError(SAVE_FAILED);
    }
    if (platform::publish_exclusive(secret_file, sealed, SECRET_FILE_MODE) != 0)
        throw ConnectionError(SAVE_FAILED);

    Entries changed = *table;
    // An existing connection keeps its position in the list; a new one goes to the end.
    const auto place = std::find_if(changed.begin(), changed.end(),
                                    [&](const ConnectionEntry& held) { return held.id == entry.id; });
    if (place == changed.end())
        changed.append(entry);
    else
        *place = entry;
    try {
        write_table(changed);
    } catch (const std::exception&) {
        // The table still names the old reference, so the new secret file would be an orphan.
        // Entries and statuses need no undoing, because they change only after this point.
        QFile::remove(secret_file);
        throw ConnectionError(SAVE_FAILED);
    }
    publish(std::move(changed));
    set_status(entry.id, QString::fromLatin1(STATUS_CONNECTED));
    // Only now is the old file unneeded. The result of the removal is ignored: a file left behind
    // is named by no entry.
    if (previous)
        QFile::remove(secret_path(previous->secret_ref));
    return entry;
}

ConnectionSecrets ConnectionStore::renew_secrets(const QString& ident, int generation, const ConnectionSecrets& held,
                                                const std::function<ConnectionSecrets()>& renew)
{
    // Held across the whole call, `renew` included. If A and B both hold token t1 and A saves t2,
    // B then finds t2 in the store, differing from its t1, and returns it without renewing. The
    // order is this mutex first, then `lock_`: a caller already holding `lock_` could deadlock
    // with a renewal about to save. `renew` must not call back into this method, as the mutex is
    // not re-entrant.
    const std::lock_guard renewal(renewal_mutex_);
    const auto connected_entry = [&] {
        const std::optional<ConnectionEntry> current = entry(ident);
        if (!current || current->disconnected || generation != this->generation(ident))
            throw ConnectionError(disconnected_message(), QString::fromLatin1(STATUS_DISCONNECTED));
        return *current;
    };
    // Another save (an edit in the dialog) may come while `renew` runs: its
    // record is newer than the one renewed from.
    const auto newer_record = [&]() -> std::optional<ConnectionSecrets> {
        connected_entry();
        ConnectionSecrets stored = secrets(ident);
        return stored == held ? std::nullopt : std::optional(std::move(stored));
    };
    {
        // The inner scope ends before `renew` runs, which frees the lock for the network call.
        const std::lock_guard guard(lock_);
        if (auto newer = newer_record())
            return *newer;
    }
    const ConnectionSecrets fresh = renew();
    // The second check and the save share one hold of the lock, so no other save can come between
    // them; save() takes the same re-entrant lock again.
    const std::lock_guard guard(lock_);
    if (auto newer = newer_record())
        return *newer;
    // The settings are read again here, because an edit during `renew` may have changed them while
    // leaving the secrets equal to `held`. Using an earlier copy would undo that edit.
    save(connected_entry().settings, fresh, ident, generation);
    return fresh;
}

void ConnectionStore::remove(const QString& ident)
{
    const std::lock_guard guard(lock_);
    const auto table = entries();
    const ConnectionEntry removed = held_entry(*table, ident);
    Entries changed = *table;
    changed.removeIf([&](const ConnectionEntry& held) { return held.id == ident; });
    // A failed write throws before anything else has changed, so the connection and its secret
    // file both remain. The secret file goes last, once no table names it.
    write_table(changed);
    publish(std::move(changed));
    {
        const std::lock_guard state(state_mutex_);
        statuses_.remove(ident);
    }
    QFile::remove(secret_path(removed.secret_ref));
}

void ConnectionStore::disconnect(const QString& ident)
{
    const std::lock_guard guard(lock_);
    const auto table = entries();
    // Called only for its exception when the id is unknown.
    held_entry(*table, ident);
    Entries changed = *table;
    for (ConnectionEntry& held : changed) {
        if (held.id == ident)
            held.disconnected = true;
    }
    write_table(changed);
    publish(std::move(changed));
    const std::lock_guard state(state_mutex_);
    statuses_.insert(ident, QString::fromLatin1(STATUS_DISCONNECTED));
    // A missing generation starts at 0, so the first disconnect gives 1, and a repeated disconnect
    // raises it again. The secret file is kept; only the flag bars its use through provider().
    generations_[ident] += 1;
}

Location ConnectionStore::location(const ConnectionEntry& entry) const
{
    const ConnectionKind* kind = find_connection_kind(entry.provider());
    // "Live" means only that the entry is not marked disconnected; nothing is contacted to find
    // out.
    const QString state = entry.disconnected ? QStringLiteral("Disconnected") : QStringLiteral("Live");
    return Location(connection_location_id(entry.id), entry.name() + QStringLiteral(" · ") + state,
                    QStringLiteral("cloud"), entry.id, kind ? text_of(kind->display_name) : QString(),
                    QStringLiteral("Named direct cloud connection"));
}

std::unique_ptr<StorageProvider> ConnectionStore::provider(const QString& ident)
{
    const std::optional<ConnectionEntry> held = entry(ident);
    if (!held)
        throw removed_connection();
    if (held->disconnected)
        throw ConnectionError(disconnected_message(), QString::fromLatin1(STATUS_DISCONNECTED));
    // The entry was read without the store lock, so a removal may come first; secrets() then
    // throws the removed-connection error.
    return make_provider(held->settings, secrets(ident), this, ident, client_options_);
}

ConnectionFields ConnectionStore::validate(const ConnectionFields& settings, const ConnectionSecrets& secrets)
{
    return validate_connection(settings, secrets);
}

QString ConnectionStore::status(const QString& ident) const
{
    const std::lock_guard state(state_mutex_);
    return statuses_.value(ident);
}

void ConnectionStore::set_status(const QString& ident, const QString& status)
{
    // This mutex may be taken while `lock_` is held, as save() does, so no other lock may be taken
    // under it.
    const std::lock_guard state(state_mutex_);
    statuses_.insert(ident, status);
}

int ConnectionStore::generation(const QString& ident) const
{
    const std::lock_guard state(state_mutex_);
    return generations_.value(ident, 0);
}

}  // namespace cvn
