// The connection store: what it writes, what it keeps when a write fails, and
// how its secret files are bound to their store and connection.
#include "storage/connections/connection_store.h"

#include "cvn/platform/platform_texts.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_table.h"
#include "storage/storage_provider.h"
#include "support/fixtures/file_modes.h"
#include "support/fixtures/provider_calls.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using cvn::ConnectionEntry;
using cvn::ConnectionFields;
using cvn::ConnectionSecrets;
using cvn::ConnectionStore;
using cvn::test::failure_of;

namespace {

// Drives a store on a preferences path in a temporary folder and checks it from two sides: by its
// own answers, and by reading or altering the files beneath it. A second store opened on the same
// path shows what really came from disk. Saving comes first in nearly every test, because it hands
// out the id and the secret_ref that later calls and file names need. Expected failures go through
// failure_of, which yields the error's message, empty when nothing was thrown, and on request its
// status.
const ConnectionSecrets KEYS{{"access_key", "key-id"}, {"secret_key", "Recognisable-Secret-9"}};

// The settings are deliberately not in stored form: the prefix has outer slashes, all_buckets is
// absent, and a secret_key sits among the plain fields. The tests can then tell normalised output
// from an echo of the input.
ConnectionFields b2(const QString& name = QStringLiteral("Photos"))
{
    return {{"provider", "b2"},
            {"name", name},
            {"access_mode", "read_write"},
            {"endpoint", "https://s3.us-west-004.backblazeb2.com"},
            {"region", "us-west-004"},
            {"bucket", "photos"},
            {"prefix", "/albums/"},
            {"secret_key", "settings-must-not-keep-this"}};
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Comparing the count with the content's size makes a short write a failure too. The file is
// closed on return, so the next reader sees the whole content.
bool write_all(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Lists the folder afresh on each call, so it shows what is on disk and not what the store
// believes. A folder that does not exist gives an empty list.
QStringList secret_files(const ConnectionStore& store)
{
    return QDir(store.root()).entryList({QStringLiteral("*.dpapi")}, QDir::Files);
}

// The mask drops the file type bits, so a private folder's 040700 compares as 0700. A failed stat
// gives 0, which matches none of the expected modes. Symlinks are followed.
mode_t mode_of(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The text expected whenever a secret file exists but its seal does not open. It comes from the
// platform texts, so the tests follow a change of wording there.
const QString UNLOCK = QString::fromUtf8(cvn::platform::PROTECT_NOT_UNLOCKED);

}  // namespace

class TestConnectionStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The store works out its own folder from this path; the preferences file itself need not
    // exist.
    QString preferences_;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. Replacing the pointer deletes
    // the previous folder with all its content, so no row sees another's files.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        // A folder nothing was saved in yet.
        preferences_ = dir_->filePath(QStringLiteral("profile/Corvane/preferences.json"));
    }

    void a_saved_connection_is_written_as_settings_and_one_sealed_file()
    {
        ConnectionStore store(preferences_);
        // Constructing a store must leave the disk alone; the folder appears with the first save.
        QVERIFY(!QFileInfo::exists(store.root()));
        const ConnectionEntry entry = store.save(b2(), KEYS);
        QCOMPARE(store.status(entry.id), QStringLiteral("Connected"));
        QVERIFY(QFileInfo(store.root()).fileName().startsWith(QStringLiteral("cloud-")));
        // The name is the six characters of "cloud-" and a suffix of 16, so 22 in all.
        QCOMPARE(QFileInfo(store.root()).fileName().size(), 6 + 16);
        QCOMPARE(mode_of(store.root()), mode_t(0700));
        QCOMPARE(secret_files(store), QStringList{entry.secret_ref + QStringLiteral(".dpapi")});
        QCOMPARE(mode_of(QDir(store.root()).filePath(secret_files(store).first())), mode_t(0600));

        const QByteArray table = read_all(store.path());
        QVERIFY(!table.contains("settings-must-not-keep-this"));
        QVERIFY(!table.contains("Recognisable-Secret-9"));
        QVERIFY(!read_all(QDir(store.root()).filePath(secret_files(store).first())).contains("Recognisable"));
        const QJsonObject written = QJsonDocument::fromJson(table).array().first().toObject();
        // The outer slashes of "/albums/" are gone, and the all_buckets that b2() left out is
        // written as the text "false", not as a JSON boolean.
        QCOMPARE(written.value("prefix").toString(), QStringLiteral("albums"));
        QCOMPARE(written.value("all_buckets").toString(), QStringLiteral("false"));
        QVERIFY(table.indexOf("\"prefix\"") < table.indexOf("\"id\""));
        QVERIFY(table.indexOf("\"id\"") < table.indexOf("\"secret_ref\""));
        // Pins the file's layout: two-space indentation and provider first. Qt's own JSON writer
        // would indent by four and sort the keys, putting access_mode ahead of provider.
        QVERIFY(table.startsWith("[\n  {\n    \"provider\": \"b2\",\n"));

        ConnectionStore reloaded(preferences_);
        QCOMPARE(reloaded.entries()->size(), 1);
        QCOMPARE(reloaded.entries()->first().id, entry.id);
        QCOMPARE(reloaded.secrets(entry.id), KEYS);
        // "Connected" was known only to the store that saved. Statuses are not in the table, so a
        // reloaded connection starts with an empty one.
        QCOMPARE(reloaded.status(entry.id), QString());
    }

    void the_store_folder_is_made_private_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saved");
        QTest::newRow("ours at 0755 is tightened") << "loose" << true;
        QTest::newRow("a symlink is refused") << "symlink" << false;
    }

    void the_store_folder_is_made_private()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        ConnectionStore store(preferences_);
        const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(QFileInfo(store.root()).path()));
        if (kind == u"loose") {
            QVERIFY(QDir().mkdir(store.root()));
            cvn::test::set_mode(store.root(), 0755);
        } else {
            // The link points to a real, writable folder, so the refusal must come from the link
            // itself and not from a target that cannot be used.
            QVERIFY(QFile::link(elsewhere, store.root()));
        }

        QCOMPARE(failure_of([&] { store.save(b2(), KEYS); }),
                 saved ? QString() : QStringLiteral("Could not save this connection. Check local profile permissions."));
        QCOMPARE(store.entries()->size(), saved ? 1 : 0);
        // In the refused row 0777 is the mode Linux gives a symlink itself, so the link still
        // stands, neither replaced nor tightened.
        QCOMPARE(cvn::test::mode_of(store.root()), saved ? mode_t(0700) : mode_t(0777));
        // Nothing may have been written through the link before the refusal.
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void non_ascii_names_are_escaped_and_read_back()
    {
        ConnectionStore store(preferences_);
        const QString name = QString::fromUtf8("Fotos \u00e9t\u00e9 \U0001F600 \"q\"");
        const ConnectionEntry entry = store.save(b2(name), KEYS);
        const QByteArray table = read_all(store.path());
        QVERIFY(table.contains("\\u00e9"));
        // U+1F600 lies beyond 16 bits, so JSON escapes it as a surrogate pair: 0xF600 above
        // 0x10000 splits into d83d and de00.
        QVERIFY(table.contains("\\ud83d\\ude00"));
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass the comparison.
        for (const char byte : table)
            QVERIFY(uchar(byte) < 0x80);
        QCOMPARE(ConnectionStore(preferences_).entry(entry.id)->name(), name);
    }

    void invalid_elements_are_skipped_on_load()
    {
        const auto element = [](const QString& id, const QString& provider = "s3") {
            // Holds only provider, name, id and secret_ref. Such an element still loads, so absent
            // settings do not make it invalid.
            return QJsonObject{{"provider", provider}, {"name", "n"}, {"id", id},
                               {"secret_ref", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        };
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString fourth = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject unknown_field = element(QUuid::createUuid().toString());
        unknown_field.insert("secret_key", "x");
        QJsonObject disconnected = element(fourth);
        disconnected.insert("disconnected", true);
        // Three of the seven elements are valid. The others fail on a malformed id, an unknown
        // provider, a field that does not belong in the table, and not being an object at all.
        const QJsonArray table{element(first), element(second), element("not-a-uuid"), disconnected,
                               element(QUuid::createUuid().toString(), "ftp"), unknown_field, 7};
        // This store only tells where the table belongs. The one under test is created after the
        // file is written, so that it loads it.
        ConnectionStore probe(preferences_);
        QVERIFY(QDir().mkpath(probe.root()));
        QVERIFY(write_all(probe.path(), QJsonDocument(table).toJson()));

        ConnectionStore store(preferences_);
        QStringList ids;
        for (const ConnectionEntry& entry : *store.entries())
            ids << entry.id;
        // The survivors keep the order of the file, and one bad element does not cost the valid
        // one after it.
        QCOMPARE(ids, (QStringList{first, second, fourth}));
        QCOMPARE(store.status(fourth), QStringLiteral("Disconnected"));
        // Loading must not rewrite the table: the skipped elements stay on disk byte for byte.
        QCOMPARE(read_all(store.path()), QJsonDocument(table).toJson());

        QVERIFY(write_all(store.path(), "{\"not\": \"an array\"}"));
        QVERIFY(ConnectionStore(preferences_).entries()->isEmpty());
    }

    void a_renewal_never_saves_over_a_newer_record_nor_after_a_disconnect()
    {
        ConnectionStore store(preferences_);
        const ConnectionEntry entry = store.save(b2(), KEYS);
        ConnectionSecrets renewed = KEYS;
        renewed.insert("session_token", "renewed");
        int renewals = 0;
        // Counts its calls, which shows whether the store asked for a renewal or answered from its
        // own record.
        const auto renew = [&] {
            ++renewals;
            return renewed;
        };

        // The arguments are the connection, the generation the caller started from, the secrets it
        // holds and the renewal itself. The renewal runs here because the held secrets equal the
        // stored ones.
        QCOMPARE(store.renew_secrets(entry.id, 0, KEYS, renew), renewed);
        QCOMPARE(store.secrets(entry.id), renewed);
        // Renewed from a record the store no longer holds: the stored one comes back.
        QCOMPARE(store.renew_secrets(entry.id, 0, KEYS, renew), renewed);
        // The second call still held KEYS while the store already had the renewed record, so the
        // renewal was not run again.
        QCOMPARE(renewals, 1);

        // An edit saved while a renewal waits for its answer stays.
        ConnectionSecrets edited = KEYS;
        edited.insert("secret_key", "edited-meanwhile");
        // The renewal saves through the same store, so renew_secrets must not hold anything that
        // blocks save while it waits. Afterwards the stored record differs from the one it started
        // with, so the "late" keys are dropped and the edit is returned.
        QCOMPARE(store.renew_secrets(entry.id, 0, renewed, [&] {
            store.save(b2(), edited, entry.id);
            return ConnectionSecrets{{"access_key", "late"}, {"secret_key", "late"}};
        }), edited);
        QCOMPARE(store.secrets(entry.id), edited);

        // A disconnect while it waits, or before it, saves nothing and stays.
        const QString secret_ref = store.entry(entry.id)->secret_ref;
        QCOMPARE(failure_of([&] {
            store.renew_secrets(entry.id, 0, edited, [&] {
                store.disconnect(entry.id);
                return renewed;
            });
        }), cvn::disconnected_message());
        QVERIFY(store.entry(entry.id)->disconnected);
        // An unchanged secret_ref shows that no new secret file took the old one's place.
        QCOMPARE(store.entry(entry.id)->secret_ref, secret_ref);
        store.save(b2(), edited, entry.id);
        // The save above reconnected the entry, yet the disconnect had already moved the
        // generation from 0 to 1. A caller still at 0 stays refused, while one at 1 may renew.
        QCOMPARE(failure_of([&] { store.renew_secrets(entry.id, 0, edited, renew); }), cvn::disconnected_message());
        QCOMPARE(store.renew_secrets(entry.id, 1, edited, renew), renewed);
    }

    void an_edit_replaces_the_secret_file_and_keeps_the_place()
    {
        ConnectionStore store(preferences_);
        const ConnectionEntry first = store.save(b2("First"), KEYS);
        const ConnectionEntry second = store.save(b2("Second"), KEYS);
        ConnectionSecrets changed = KEYS;
        changed.insert("secret_key", "new-secret");
        const ConnectionEntry edited = store.save(b2("First again"), changed, first.id);
        QCOMPARE(edited.id, first.id);
        // Each edit seals into a file with a new name, and the old file goes once the table names
        // the new one. A save that fails halfway therefore still has the old secrets to fall back
        // on.
        QVERIFY(edited.secret_ref != first.secret_ref);
        QCOMPARE(store.entries()->at(0).name(), QStringLiteral("First again"));
        QCOMPARE(store.entries()->at(1).id, second.id);
        QCOMPARE(secret_files(store).size(), 2);
        QVERIFY(secret_files(store).contains(edited.secret_ref + ".dpapi"));
        QVERIFY(!secret_files(store).contains(first.secret_ref + ".dpapi"));
        QCOMPARE(store.secrets(first.id).value("secret_key"), QStringLiteral("new-secret"));
    }

    void saving_a_removed_connection_writes_nothing()
    {
        ConnectionStore store(preferences_);
        const ConnectionEntry entry = store.save(b2(), KEYS);
        // Gives the connection a status of its own, so the empty one after the removal proves that
        // it was cleared.
        store.set_status(entry.id, "Offline");
        store.remove(entry.id);
        QVERIFY(secret_files(store).isEmpty());
        QCOMPARE(store.status(entry.id), QString());
        const QByteArray table = read_all(store.path());
        // An id that is no longer in the table is refused, not added again; otherwise a late save
        // would bring a removed connection back.
        QCOMPARE(failure_of([&] { store.save(b2(), KEYS, entry.id); }),
                 QStringLiteral("This connection was removed. Add it again to reconnect."));
        QCOMPARE(read_all(store.path()), table);
        QVERIFY(secret_files(store).isEmpty());
    }

    void a_disconnect_refuses_a_save_of_the_generation_before_it()
    {
        ConnectionStore store(preferences_);
        const ConnectionEntry entry = store.save(b2(), KEYS);
        // Stands for a sign-in that began before the disconnect and tries to save its result after
        // it.
        const int before = store.generation(entry.id);
        store.disconnect(entry.id);
        QVERIFY(store.entry(entry.id)->disconnected);
        QVERIFY(read_all(store.path()).contains("\"disconnected\": true"));
        QCOMPARE(store.status(entry.id), QStringLiteral("Disconnected"));
        // Disconnecting keeps the sealed file; only the flag in the table changes.
        QCOMPARE(secret_files(store).size(), 1);
        QCOMPARE(store.location(*store.entry(entry.id)).label(), QString::fromUtf8("Photos \u00b7 Disconnected"));

        QString status;
        QCOMPARE(failure_of([&] { store.save(b2(), KEYS, entry.id, before); }, &status),
                 QStringLiteral("This connection was disconnected during verification. Reconnect to try again."));
        QCOMPARE(status, QStringLiteral("Disconnected"));
        QVERIFY(store.entry(entry.id)->disconnected);

        // Without a generation there is nothing to compare, so this save counts as a deliberate
        // reconnect.
        store.save(b2(), KEYS, entry.id);
        QVERIFY(!store.entry(entry.id)->disconnected);
        QCOMPARE(store.status(entry.id), QStringLiteral("Connected"));
        // A connected entry has no "disconnected" key at all, not one set to false.
        QVERIFY(!read_all(store.path()).contains("disconnected"));
        const cvn::Location live = store.location(*store.entry(entry.id));
        QCOMPARE(live.id(), "connection:" + entry.id);
        QCOMPARE(live.label(), QString::fromUtf8("Photos \u00b7 Live"));
        QCOMPARE(live.root(), entry.id);
        QCOMPARE(live.provider_name(), QStringLiteral("Backblaze B2"));
        QCOMPARE(live.discovery_source(), QStringLiteral("Named direct cloud connection"));
    }

    void a_linked_preferences_path_shares_the_store()
    {
        // init() creates no preferences file, but the link needs a real target to resolve to.
        QVERIFY(QDir().mkpath(QFileInfo(preferences_).path()));
        QVERIFY(write_all(preferences_, "{}"));
        const QString link = dir_->filePath(QStringLiteral("linked/prefs.json"));
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("linked"))));
        QVERIFY(QFile::link(preferences_, link));
        // The link lies in another folder under another name, so the roots agree only if the path
        // is resolved before the store folder is derived from it.
        QCOMPARE(ConnectionStore(link).root(), ConnectionStore(preferences_).root());
        QVERIFY(ConnectionStore(dir_->filePath("other.json")).root() != ConnectionStore(preferences_).root());
    }

    void a_failed_table_write_keeps_everything_as_it_was()
    {
        ConnectionStore store(preferences_);
        const ConnectionEntry entry = store.save(b2(), KEYS);
        store.set_status(entry.id, "Offline");
        // A folder with content now stands where the table belongs, and a file cannot be moved
        // over it. The next table write fails whatever rights the test runs with.
        QVERIFY(QFile::remove(store.path()));
        QVERIFY(QDir().mkpath(store.path() + QStringLiteral("/inside")));
        const auto table = store.entries();

        QCOMPARE(failure_of([&] { store.save(b2("Renamed"), KEYS, entry.id); }),
                 QStringLiteral("Could not save this connection. Check local profile permissions."));
        // The secret file sealed for the failed save is gone again, and the one the entry refers
        // to was not touched.
        QCOMPARE(secret_files(store), QStringList{entry.secret_ref + ".dpapi"});
        QCOMPARE(*store.entries(), *table);
        QCOMPARE(store.status(entry.id), QStringLiteral("Offline"));
        QCOMPARE(store.secrets(entry.id), KEYS);
        // A disconnect needs the table as well. The flag and the generation must change only after
        // the write succeeded, or memory and disk would disagree.
        QVERIFY_THROWS_EXCEPTION(std::exception, store.disconnect(entry.id));
        QVERIFY(!store.entry(entry.id)->disconnected);
        QCOMPARE(store.generation(entry.id), 0);
    }

    void a_disconnected_connection_is_refused_before_its_secrets()
    {
        std::atomic_int unlocks = 0;
        // Passes everything on to the real sealing and counts only the unlocking calls, so the
        // saves in this test do not show in the number.
        ConnectionStore store(preferences_, [&](const QByteArray& data, bool decrypt, const QByteArray& entropy) {
            unlocks += decrypt ? 1 : 0;
            return cvn::protect_secret(data, decrypt, entropy);
        });
        const ConnectionEntry entry = store.save(b2(), KEYS);
        store.disconnect(entry.id);
        QString status;
        QCOMPARE(failure_of([&] { store.provider(entry.id); }, &status),
                 QString::fromUtf8("This cloud is disconnected. Use Settings \u2192 Reconnect cloud to connect again."));
        QCOMPARE(status, QStringLiteral("Disconnected"));
        // The refusal must come before any secret is unlocked.
        QCOMPARE(unlocks.load(), 0);
        store.save(b2(), KEYS, entry.id);
        QVERIFY(store.provider(entry.id) != nullptr);
        QCOMPARE(unlocks.load(), 1);
    }

    void a_stored_entry_is_validated_again_before_use_data()
    {
        // Each row swaps one piece of text in the saved table for another, as an edit by hand
        // would.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain http") << QByteArray("https://s3.") << QByteArray("http://s3.")
                                    << "Use an HTTPS endpoint without credentials, query strings or a path.";
        QTest::newRow("foreign host") << QByteArray("backblazeb2.com") << QByteArray("example.test")
                                      << "Use the Backblaze B2 S3 endpoint shown for your bucket.";
    }

    void a_stored_entry_is_validated_again_before_use()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, message);
        const ConnectionEntry entry = ConnectionStore(preferences_).save(b2(), KEYS);
        QByteArray table = read_all(ConnectionStore(preferences_).path());
        QVERIFY(table.contains(from));
        QVERIFY(write_all(ConnectionStore(preferences_).path(), table.replace(from, to)));
        // Created after the write, so it holds the altered entry. Loading accepts it; the refusal
        // comes when a provider is asked for.
        ConnectionStore edited(preferences_);
        QCOMPARE(failure_of([&] { edited.provider(entry.id); }), message);
    }

    void secret_files_are_bound_to_their_store_and_connection()
    {
        ConnectionStore store(preferences_);
        const ConnectionEntry first = store.save(b2("First"), KEYS);
        const ConnectionEntry second = store.save(b2("Second"), KEYS);
        const QString first_file = QDir(store.root()).filePath(first.secret_ref + ".dpapi");
        const QString second_file = QDir(store.root()).filePath(second.secret_ref + ".dpapi");
        // QFile::copy does not overwrite, so the target has to go first.
        QVERIFY(QFile::remove(second_file));
        QVERIFY(QFile::copy(first_file, second_file));
        QString status;
        // The copied file is intact and opens for the first connection, but not for the second.
        QCOMPARE(failure_of([&] { store.secrets(second.id); }, &status), UNLOCK);
        QCOMPARE(status, QStringLiteral("Sign-in required"));

        QTemporaryDir elsewhere;
        const QString moved_preferences = elsewhere.filePath(QStringLiteral("preferences.json"));
        const QString moved_root = ConnectionStore(moved_preferences).root();
        QVERIFY(QDir().mkpath(moved_root));
        // Takes the table and the secret files along under their own names. The copy therefore
        // lists both connections, and the only thing that changed for them is the store.
        for (const QString& name : QDir(store.root()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(store.root()).filePath(name), QDir(moved_root).filePath(name)));
        ConnectionStore copied(moved_preferences);
        QCOMPARE(copied.entries()->size(), 2);
        QCOMPARE(failure_of([&] { copied.secrets(first.id); }), UNLOCK);

        QVERIFY(write_all(first_file, "not sealed"));
        QCOMPARE(failure_of([&] { store.secrets(first.id); }), UNLOCK);
        QVERIFY(QFile::remove(first_file));
        // A missing file gets a different message from one that does not open, but the same
        // status.
        QCOMPARE(failure_of([&] { store.secrets(first.id); }, &status),
                 QStringLiteral("Saved credentials cannot be read. Reconnect this cloud connection."));
        QCOMPARE(status, QStringLiteral("Sign-in required"));
    }

    void two_stores_saving_at_once_never_tear_the_table()
    {
        constexpr int SAVES = 25;
        std::atomic_bool done = false;
        std::atomic_int torn = 0;
        ConnectionStore first(preferences_);
        // Two separate objects on one path, so a lock inside either of them could not keep the
        // other out.
        ConnectionStore second(preferences_);
        std::thread reader([&] {
            while (!done) {
                const QByteArray table = read_all(first.path());
                // An empty read is passed over, because the table does not exist before the first
                // save. Anything else has to parse as a whole array.
                if (!table.isEmpty() && !QJsonDocument::fromJson(table).isArray())
                    ++torn;
            }
        });
        const auto saving = [&](ConnectionStore& store, const QString& name) {
            for (int i = 0; i < SAVES; ++i)
                store.save(b2(name + QString::number(i)), KEYS);
        };
        std::thread writer([&] { saving(second, QStringLiteral("B")); });
        saving(first, QStringLiteral("A"));
        // The reader must go on until both writers have finished, and it ends only once done is
        // set; joining it earlier would wait forever.
        writer.join();
        done = true;
        reader.join();
        QCOMPARE(torn.load(), 0);
        QVERIFY(QJsonDocument::fromJson(read_all(first.path())).isArray());
        // Hidden files are included, so a temporary file left behind under a dotted name would be
        // found too.
        QVERIFY(QDir(first.root()).entryList({"*.tmp", "*.part"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void statuses_may_be_written_from_many_threads()
    {
        ConnectionStore store(preferences_);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 2000; ++i) {
                    // Each thread has 97 ids of its own and writes each about 20 times, so
                    // inserting and overwriting both happen while other threads write.
                    store.set_status(QStringLiteral("id-%1-%2").arg(t).arg(i % 97), "Offline");
                    // Reads ids that nobody sets, so lookups that find nothing run alongside the
                    // writes.
                    store.status(QStringLiteral("id-%1").arg(i));
                }
            });
        }
        for (std::thread& writer : writers)
            writer.join();
        QCOMPARE(store.status("id-3-5"), QStringLiteral("Offline"));
    }
};

CVN_TEST_MAIN(TestConnectionStore)
#include "tst_connection_store.moc"
