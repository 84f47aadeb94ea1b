// A connection's Trash: an entry of copies and a record inside the bucket, a
// way back that never replaces anything, and a purge of every version that
// reaches nothing outside its own Trash root.
#include "storage/connections/object_writes.h"

#include "cvn/s3/s3_fixture.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/object_provider.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/s3rver_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using cvn::test::LoggedRequest;
using cvn::test::S3TestServer;
using cvn::test::user_error_text;
using cvn::test::WritableConnection;

namespace {

// The one message for every kind of unusable record, whichever field or byte is at fault.
const QString INVALID = "Invalid Trash record.";
const QString OUTSIDE =
    "Permanent deletion is allowed only for items inside Cloud Trash, not the Trash root or bucket.";
// A well-formed entry key, 32 hex digits under the Trash root at the bucket's root. Tests that
// write an entry straight into the bucket use it with connections that have no prefix, where key
// and path are the same.
const std::string ENTRY = ".wayfold-trash/0123456789abcdef0123456789abcdef";

// The one Trash entry under `root` ("<prefix>/.wayfold-trash/"), by its keys.
QString only_entry(const S3TestServer& server, const std::string& bucket, const std::string& root)
{
    QStringList entries;
    static const QRegularExpression entry_key("^([0-9a-f]{32})/");
    for (const std::string& key : server.keys(bucket)) {
        if (key.rfind(root, 0) != 0)
            continue;
        const auto match = entry_key.match(QString::fromStdString(key.substr(root.size())));
        // An entry has at least a record and a stored file, so its ID turns up under several keys
        // and must be counted once.
        if (match.hasMatch() && !entries.contains(match.captured(1)))
            entries << match.captured(1);
    }
    return entries.size() == 1 ? entries.front() : QString();
}

// Adds up the requests that can change a bucket. Tests take the number before and after a refused
// call to show that nothing was attempted. Objects put directly into the server are not in its
// log, so seeding does not count.
std::size_t writes_of(const S3TestServer& server)
{
    std::size_t writes = 0;
    for (const LoggedRequest& request : server.requests())
        writes += request.method == "PUT" || request.method == "POST" || request.method == "DELETE";
    return writes;
}

}  // namespace

// Most tests seed a bucket, move something to Trash through the provider or write an entry by
// hand, and then restore or purge it. They judge the outcome by the keys and versions left in the
// bucket and by the request log, not only by what the provider returns.
class TestObjectWritesTrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_trashed_file_leaves_a_new_entry_with_its_record_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("all_buckets");
        // Three vendors, each with and without a prefix, and the all-buckets row make seven runs.
        for (const char* kind : {"b2", "r2", "s3"}) {
            QTest::addRow("%s at the root", kind) << kind << "" << false;
            QTest::addRow("%s under a two-level prefix", kind) << kind << "p1/p2" << false;
        }
        QTest::newRow("b2 in an all-buckets connection") << "b2" << "" << true;
    }

    void a_trashed_file_leaves_a_new_entry_with_its_record()
    {
        QFETCH(QString, kind);
        QFETCH(QString, prefix);
        QFETCH(bool, all_buckets);
        // An all-buckets connection has no bucket of its own. The first segment of a path names
        // the bucket, so "archive/docs/sub/a ü.txt" is the key "docs/sub/a ü.txt" in "archive".
        WritableConnection connection(kind, all_buckets ? cvn::ConnectionFields{{"all_buckets", "true"}, {"bucket", ""}}
                                                        : cvn::ConnectionFields{{"prefix", prefix}});
        auto& server = connection.server();
        const std::string bucket = all_buckets ? "archive" : "photos";
        if (all_buckets)
            server.create_bucket(bucket, connection.vendor.bucket_mode());
        // The slash is added only to a prefix that is there; otherwise the key would start with an
        // empty segment.
        const std::string key_prefix = prefix.isEmpty() ? std::string() : prefix.toStdString() + '/';
        server.put_object(bucket, key_prefix + "docs/sub/a ü.txt", "alpha");
        const QString shown = all_buckets ? "archive/docs/sub/a ü.txt" : "docs/sub/a ü.txt";
        const auto provider = connection.provider();

        QVERIFY(provider->delete_item(shown));

        QVERIFY(!provider->exists(shown));
        // Trash lies under the connection's prefix, so two connections with different prefixes in
        // one bucket do not share it. In an all-buckets connection each bucket has its own.
        const std::string root = key_prefix + ".wayfold-trash/";
        const QString entry = only_entry(server, bucket, root);
        QVERIFY2(!entry.isEmpty(), "one new entry");
        const std::string entry_key = root + entry.toStdString();
        // Only the item's own name is kept below "files"; the folders "docs/sub" live on in the
        // record's "original", which a restore needs to find the way back.
        QCOMPARE(server.object(bucket, entry_key + "/files/a ü.txt")->data, std::string("alpha"));
        const QString entry_path = (all_buckets ? "archive/.wayfold-trash/" : ".wayfold-trash/") + entry;
        const QJsonObject record =
            QJsonDocument::fromJson(QByteArray::fromStdString(server.object(bucket, entry_key + "/record.json")->data))
                .object();
        // Both paths in the record are the provider's and not bucket keys: the prefix is left out,
        // while the bucket's name is included in an all-buckets connection.
        QCOMPARE(record.value("original").toString(), shown);
        QCOMPARE(record.value("stored").toString(), entry_path + "/files/a ü.txt");
        QVERIFY(record.value("deleted_at").toString().endsWith("+00:00"));
        // Deleting a stored copy again would nest one entry in another, so it is refused. Getting
        // rid of it takes permanently_delete.
        QCOMPARE(user_error_text([&] { provider->delete_item(entry_path + "/files/a ü.txt"); }),
                 "Items already in Trash cannot be deleted again.");
    }

    void a_record_is_dated_by_the_connection_clock_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole seconds") << QDateTime::fromString("2024-01-02T03:04:05Z", Qt::ISODate)
                                       << "2024-01-02T03:04:05+00:00";
        // 11:04:05.250 at +08:00 is 03:04:05.250 in UTC. A fraction is written with six digits, so
        // 250 milliseconds become ".250000", while the whole-second row has no fraction at all.
        QTest::newRow("microseconds") << QDateTime::fromString("2024-01-02T11:04:05.250+08:00", Qt::ISODateWithMs)
                                      << "2024-01-02T03:04:05.250000+00:00";
    }

    void a_record_is_dated_by_the_connection_clock()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // The last argument replaces the connection's clock with one that stands still at the
        // row's time, so the date can be compared exactly and not just by its ending.
        WritableConnection connection("r2", {}, cvn::test::SMALL_PARTS, [time] { return time; });
        auto& server = connection.server();
        server.put_object("photos", "a.txt", "alpha");
        // Trash and delete are one operation on a connection.
        QVERIFY(connection.provider()->trash("a.txt"));
        const std::string record_key = ".wayfold-trash/" + only_entry(server, "photos", ".wayfold-trash/").toStdString()
                                     + "/record.json";
        const QJsonObject record =
            QJsonDocument::fromJson(QByteArray::fromStdString(server.object("photos", record_key)->data)).object();
        QCOMPARE(record.value("deleted_at").toString(), text);
    }

    // B2 keeps old versions. Removing just the newest one would bring "second" back as the current
    // file, so the delete has to hide the key instead.
    void a_trashed_b2_file_with_older_versions_stays_gone()
    {
        WritableConnection connection("b2");
        auto& server = connection.server();
        for (const char* content : {"first", "second", "newest"})
            server.put_object("photos", "a.txt", content);
        const auto provider = connection.provider();

        QVERIFY(provider->delete_item("a.txt"));

        QVERIFY(!server.object("photos", "a.txt"));
        QVERIFY(!provider->exists("a.txt"));
        const auto versions = server.versions("photos", "a.txt");
        // The three contents are all still there, and the delete marker on top makes four. The
        // marker must be the newest, or the file would be visible again.
        QCOMPARE(versions.size(), std::size_t(4));
        QVERIFY(versions.front().delete_marker);
        const QString entry = only_entry(server, "photos", ".wayfold-trash/");
        QCOMPARE(server.object("photos", ".wayfold-trash/" + entry.toStdString() + "/files/a.txt")->data,
                 std::string("newest"));
    }

    void a_disconnect_mid_trash_deletes_nothing()
    {
        WritableConnection connection("s3");
        auto& server = connection.server();
        server.put_object("photos", "docs/a.txt", "alpha");
        server.put_object("photos", "docs/b.txt", "beta");
        // The first PUT of the operation is a copy into Trash, so the connection ends before the
        // folder is completely copied. Originals may be deleted only after that, hence no DELETE
        // in the log and both files still in place.
        server.before({.method = "PUT"}, [&] { connection.store->disconnect(connection.id); });
        const auto provider = connection.provider();

        QCOMPARE(user_error_text([&] { provider->delete_item("docs"); }), cvn::disconnected_message());
        for (const LoggedRequest& request : server.requests())
            QVERIFY(request.method != "DELETE");
        QCOMPARE(server.object("photos", "docs/a.txt")->data, std::string("alpha"));
        QCOMPARE(server.object("photos", "docs/b.txt")->data, std::string("beta"));
    }

    void a_folder_comes_back_from_trash_and_the_entry_stays_data() { cvn::test::vendor_rows(); }

    void a_folder_comes_back_from_trash_and_the_entry_stays()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind, {{"prefix", "p1"}});
        auto& server = connection.server();
        // An empty object whose key ends in a slash stands for the folder itself. It has to travel
        // to Trash and back like the files.
        server.put_object("photos", "p1/docs/", "");
        server.put_object("photos", "p1/docs/a.txt", "alpha");
        server.put_object("photos", "p1/docs/sub/b.txt", "beta");
        const auto provider = connection.provider();
        QVERIFY(provider->delete_item("docs"));
        QVERIFY(!provider->exists("docs"));
        const QString entry = ".wayfold-trash/" + only_entry(server, "photos", "p1/.wayfold-trash/");

        // The path points at a subfolder deep in the entry, yet the checks below expect
        // "docs/a.txt" and the folder object as well: a restore brings back the whole entry it
        // finds the path in, not just the part named.
        QVERIFY(provider->restore_from_trash(entry + "/files/docs/sub"));

        QCOMPARE(server.object("photos", "p1/docs/a.txt")->data, std::string("alpha"));
        QCOMPARE(server.object("photos", "p1/docs/sub/b.txt")->data, std::string("beta"));
        QVERIFY(server.object("photos", "p1/docs/"));
        // A restore copies and does not move. The record and the stored files stay until the entry
        // is purged.
        QVERIFY(server.object("photos", "p1/" + entry.toStdString() + "/record.json"));
        QVERIFY(server.object("photos", "p1/" + entry.toStdString() + "/files/docs/a.txt"));
        const std::size_t writes = writes_of(server);
        // The files are back already, so the second attempt must stop before its first write and
        // not partway through.
        QCOMPARE(user_error_text([&] { provider->restore_from_trash(entry); }),
                 "Destination exists. Existing cloud files are not overwritten.");
        QCOMPARE(writes_of(server), writes);
    }

    void restore_and_purge_keep_to_the_trash_root_of_the_path_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("all_buckets");
        QTest::addColumn<QString>("root");         // the Trash root's provider path
        QTest::addColumn<QString>("bucket_root");  // the top a purge may not take
        QTest::addColumn<QString>("message");
        const QString choose = "Choose a file or folder inside Cloud Trash.";
        for (const char* kind : {"r2", "s3"})
            QTest::addRow("%s under the prefix p1/p2", kind) << kind << false << ".wayfold-trash" << "" << choose;
        // Only Backblaze B2 offers all buckets.
        QTest::newRow("b2 in a bucket of all buckets") << "b2" << true << "archive/.wayfold-trash" << "archive"
                                                       << OUTSIDE;
    }

    void restore_and_purge_keep_to_the_trash_root_of_the_path()
    {
        QFETCH(QString, kind);
        QFETCH(bool, all_buckets);
        QFETCH(QString, root);
        QFETCH(QString, bucket_root);
        QFETCH(QString, message);
        WritableConnection connection(kind, all_buckets ? cvn::ConnectionFields{{"all_buckets", "true"}, {"bucket", ""}}
                                                        : cvn::ConnectionFields{{"prefix", "p1/p2"}});
        auto& server = connection.server();
        const std::string bucket = all_buckets ? "archive" : "photos";
        // Without a prefix the Trash root lies at the top of the bucket, so nothing is put before
        // the keys.
        const std::string top = all_buckets ? "" : "p1/p2/";
        if (all_buckets)
            server.create_bucket(bucket, connection.vendor.bucket_mode());
        server.put_object(bucket, top + "docs/a.txt", "alpha");
        const QString item = all_buckets ? "archive/docs/a.txt" : "docs/a.txt";
        const auto provider = connection.provider();
        QVERIFY(provider->delete_item(item));
        const std::string root_key = top + ".wayfold-trash/";
        const QString entry = root + u'/' + only_entry(server, bucket, root_key);
        // only_entry gives an empty string when the count is not one, and the path would then end
        // in a slash and point at the Trash root. Stopping here keeps the later steps from running
        // on the wrong path.
        QVERIFY2(!entry.endsWith(u'/'), "one entry under the path's Trash root");

        QVERIFY(provider->restore_from_trash(entry));
        QCOMPARE(server.object(bucket, top + "docs/a.txt")->data, std::string("alpha"));

        // Taken after the restore, whose own copies would otherwise be counted as writes of the
        // two refused purges.
        const std::size_t writes = writes_of(server);
        QCOMPARE(user_error_text([&] { provider->permanently_delete(root); }), OUTSIDE);
        QCOMPARE(user_error_text([&] { provider->permanently_delete(bucket_root); }), message);
        QCOMPARE(writes_of(server), writes);

        provider->permanently_delete(entry);
        for (const std::string& key : server.keys(bucket))
            QVERIFY2(key.rfind(root_key, 0) != 0, key.c_str());
        // The restored file is an object of its own, so purging the entry it came from must not
        // touch it.
        QCOMPARE(server.object(bucket, top + "docs/a.txt")->data, std::string("alpha"));
    }

    void a_malformed_record_restores_nothing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("record");
        const QString entry = QString::fromStdString(ENTRY);
        // A correct "stored" value for the entry. The rows that vary another field use it, so that
        // one fault alone makes the record invalid.
        const QByteArray good_stored = "\"stored\": \"" + entry.toUtf8() + "/files/a.txt\"";
        const auto record = [&](const QByteArray& original, const QByteArray& stored) {
            return "{\"original\": \"" + original + "\", " + stored + ", \"deleted_at\": \"2024-01-02T03:04:05+00:00\"}";
        };
        QTest::newRow("not JSON") << entry << QByteArray("{\"original\": ");
        QTest::newRow("an array") << entry << QByteArray("[\"a.txt\"]");
        QTest::newRow("a field missing") << entry << QByteArray("{\"original\": \"a.txt\"}");
        QTest::newRow("a field not text") << entry << QByteArray("{\"original\": 1, " + good_stored + ", \"deleted_at\": \"x\"}");
        // Spaces after a JSON object are allowed, so this record parses and every field is right.
        // Its length alone has to get it refused.
        QTest::newRow("8,194 bytes") << entry << record("a.txt", good_stored).leftJustified(8194, ' ');
        // The byte 0xFF never occurs in UTF-8. It is written raw into the record, so the fault
        // lies in the bytes and not in a JSON escape.
        QTest::newRow("invalid UTF-8") << entry << record("a\xff.txt", good_stored);
        QTest::newRow("a NUL") << entry << record("a\\u0000.txt", good_stored);
        // Two steps up from "docs" end above the connection's own folder, so following this path
        // would restore outside it.
        QTest::newRow("an original with ..") << entry << record("docs/../../x", good_stored);
        // Two rounds of escaping, C++ and JSON, leave a single backslash in the path.
        QTest::newRow("an original with a backslash") << entry << record("docs\\\\a.txt", good_stored);
        // The other ID has the right form, so the form alone is not enough: the path must lie in
        // the very entry that holds the record.
        QTest::newRow("stored in another entry")
            << entry << record("a.txt", "\"stored\": \".wayfold-trash/ffffffffffffffffffffffffffffffff/files/a.txt\"");
        QTest::newRow("an entry name that is no UUID") << ".wayfold-trash/not-a-uuid" << record("a.txt", good_stored);
        QTest::newRow("empty") << entry << QByteArray();
    }

    void a_malformed_record_restores_nothing()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, record);
        WritableConnection connection("s3");
        auto& server = connection.server();
        server.put_object("photos", entry.toStdString() + "/record.json", record.toStdString());
        // The stored copy is in place, so a refusal cannot be put down to a missing file.
        server.put_object("photos", entry.toStdString() + "/files/a.txt", "alpha");
        const auto provider = connection.provider();
        const std::size_t writes = writes_of(server);

        QCOMPARE(user_error_text([&] { provider->restore_from_trash(entry); }), INVALID);
        QCOMPARE(writes_of(server), writes);
        QVERIFY(!server.object("photos", "a.txt"));
    }

    // The record is well formed and "stored" is right, but "original" names the bucket "photos"
    // while the entry lies in "archive". A restore must not cross from one bucket into another.
    void a_record_in_another_bucket_is_invalid()
    {
        WritableConnection connection("b2", {{"all_buckets", "true"}, {"bucket", ""}});
        auto& server = connection.server();
        server.create_bucket("archive", connection.vendor.bucket_mode());
        const std::string entry = "archive/" + ENTRY;
        server.put_object("archive", ENTRY + "/record.json",
                          "{\"original\": \"photos/a.txt\", \"stored\": \"" + entry
                              + "/files/a.txt\", \"deleted_at\": \"2024-01-02T03:04:05+00:00\"}");
        QCOMPARE(user_error_text([&] { connection.provider()->restore_from_trash(QString::fromStdString(entry)); }),
                 INVALID);
        // The Trash root is no entry and has no record to read, so it gets a message of its own.
        QCOMPARE(user_error_text([&] { connection.provider()->restore_from_trash("archive/.wayfold-trash"); }),
                 "Select a Trash entry to restore.");
    }

    void a_purge_removes_every_version_and_the_record_last_data() { cvn::test::vendor_rows(); }

    void a_purge_removes_every_version_and_the_record_last()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        // Amazon S3 buckets used with Trash keep versions, as B2's always do.
        if (kind == u"s3")
            server.enable_versioning("photos");
        const std::string file = ENTRY + "/files/a.txt";
        // The content is not a usable record, yet the purge must succeed: it goes by the keys
        // under the path and does not need to read the record.
        server.put_object("photos", ENTRY + "/record.json", "{}");
        server.put_object("photos", file, "first");
        server.put_object("photos", file, "second");
        // Leaves a delete marker on top of two versions, so a plain listing no longer shows the
        // file and only a listing of versions finds it. R2 keeps no versions, so deleting it there
        // would leave nothing to purge.
        if (kind != u"r2")
            server.delete_object("photos", file);
        // Shares the beginning "a.txt" with the purged path without being part of it, while
        // "a.txt/in.txt" below does belong to it. The purge must take the exact key and what
        // follows it after a slash, and no more.
        server.put_object("photos", ENTRY + "/files/a.txt.bak", "kept");
        server.put_object("photos", ENTRY + "/files/a.txt/in.txt", "inner");
        // Listed after the record, and still deleted before it.
        server.put_object("photos", ENTRY + "/stray.txt", "stray");
        const auto provider = connection.provider();

        provider->permanently_delete(QString::fromStdString(ENTRY) + "/files/a.txt");
        QVERIFY(server.versions("photos", file).empty());
        QVERIFY(server.versions("photos", file + "/in.txt").empty());
        QCOMPARE(server.object("photos", ENTRY + "/files/a.txt.bak")->data, std::string("kept"));

        provider->permanently_delete(QString::fromStdString(ENTRY));
        QVERIFY(server.keys("photos").empty());
        QVERIFY(server.versions("photos", ENTRY + "/record.json").empty());
        // With the record deleted last, a purge that breaks off leaves an entry that still has its
        // record. This is read before the second purge below, which adds requests of its own.
        const LoggedRequest last = server.requests().back();
        QCOMPARE(last.method, std::string("DELETE"));
        QVERIFY2(last.path.ends_with("/record.json"), last.path.c_str());
        for (const LoggedRequest& request : server.requests()) {
            if (request.method != "DELETE")
                continue;
            // On R2 a DELETE is tied to the ETag that was listed; on the other two it names one
            // version. No request may come without its vendor's guard, since a plain DELETE would
            // only hide the object in a versioned bucket.
            QCOMPARE(request.has_header("if-match"), kind == u"r2");
            QCOMPARE(request.has_query_param("versionId"), kind != u"r2");
        }
        QCOMPARE(user_error_text([&] { provider->permanently_delete(QString::fromStdString(ENTRY)); }),
                 "This Trash item no longer exists.");
    }

    // R2 deletes each object only while it has the ETag collected.
    void a_trash_file_replaced_during_an_r2_purge_stops_it_before_the_record()
    {
        WritableConnection connection("r2");
        auto& server = connection.server();
        for (const char* name : {"/record.json", "/files/a.txt", "/files/b.txt"})
            server.put_object("photos", ENTRY + name, name);
        // The first DELETE takes a.txt. Just before the second, b.txt gets new content and so a
        // new ETag, and the condition on that request fails.
        server.before({.nth = 2, .method = "DELETE"}, [&] { server.put_object("photos", ENTRY + "/files/b.txt", "new"); });
        const auto provider = connection.provider();

        try {
            provider->permanently_delete(QString::fromStdString(ENTRY));
            QFAIL("the purge went on over a replaced file");
        } catch (const cvn::CloudWriteError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), "A Trash file changed while it was being deleted. Its entry "
                                                      "and remaining files were retained.");
        }
        // What was deleted before the stop is not brought back. The replaced file and the record
        // stay, so the entry can still be found and purged again.
        QVERIFY(!server.object("photos", ENTRY + "/files/a.txt"));
        QCOMPARE(server.object("photos", ENTRY + "/files/b.txt")->data, std::string("new"));
        QVERIFY(server.object("photos", ENTRY + "/record.json"));
    }

    void a_purge_outside_its_own_trash_root_deletes_nothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString choose = "Choose a file or folder inside Cloud Trash.";
        // The name alone does not make a Trash: only the root directly under the connection's own
        // folder counts, so a folder of that name under "docs" is ordinary user data.
        QTest::newRow("a user folder named like Trash") << "docs/.wayfold-trash/x" << OUTSIDE;
        QTest::newRow("the Trash root") << ".wayfold-trash" << OUTSIDE;
        QTest::newRow("a plain folder") << "docs" << OUTSIDE;
        QTest::newRow("the root") << "" << choose;
        // Resolved, this path would lie inside Trash, but it is refused as written and not tidied
        // up first. The two rows after it hold the same rule for empty and dot segments.
        QTest::newRow("a parent step") << "docs/../.wayfold-trash/x" << choose;
        QTest::newRow("an empty segment") << ".wayfold-trash//x" << choose;
        QTest::newRow("a dot segment") << ".wayfold-trash/./x" << choose;
    }

    void a_purge_outside_its_own_trash_root_deletes_nothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        WritableConnection connection("s3");
        auto& server = connection.server();
        server.put_object("photos", "docs/.wayfold-trash/x", "mine");
        const auto provider = connection.provider();

        QCOMPARE(user_error_text([&] { provider->permanently_delete(path); }), message);
        QCOMPARE(server.object("photos", "docs/.wayfold-trash/x")->data, std::string("mine"));
        // The file is seeded directly in the server and not by a request, so the count must be
        // exactly zero.
        QCOMPARE(writes_of(server), std::size_t(0));
    }

    // A server we did not write speaks the same wire format (it ignores conditions).
    void a_folder_goes_to_trash_and_back_on_s3rver()
    {
        std::string failure;
        // On failure the result is empty and the reason is in failure, which the next line prints.
        const auto s3rver = cvn::test::started_s3rver({"shelf"}, failure);
        QVERIFY2(s3rver, failure.c_str());
        const auto client = cvn::test::client_for(*s3rver);
        for (const char* key : {"p1/docs/", "p1/docs/a.txt", "p1/docs/sub/b.txt"})
            client->put_object({"shelf", key, std::make_shared<cvn::s3::BytesBody>(std::string("of ") + key)});
        cvn::ObjectProvider provider({{"provider", "s3"}, {"endpoint", QString::fromStdString(s3rver->endpoint())},
                                      {"region", "us-east-1"}, {"bucket", "shelf"}, {"prefix", "p1"},
                                      {"access_mode", "read_write"}},
                                     {{"access_key", "S3RVER"}, {"secret_key", "S3RVER"}});

        QVERIFY(provider.delete_item("docs"));
        QVERIFY(!provider.exists("docs"));
        // The entry is found by listing, as a user would find it, and the listed path must be
        // usable for the restore as it is.
        const QList<cvn::ProviderItem> entries = provider.list(".wayfold-trash");
        QCOMPARE(entries.size(), 1);
        QVERIFY(provider.restore_from_trash(entries.front().path));

        QCOMPARE(client->get_object({"shelf", "p1/docs/sub/b.txt"}).body, std::string("of p1/docs/sub/b.txt"));
        QCOMPARE(client->get_object({"shelf", "p1/docs/a.txt"}).body, std::string("of p1/docs/a.txt"));
        QVERIFY(provider.exists(entries.front().path + "/files/docs/a.txt"));
        provider.close();
    }
};

CVN_TEST_MAIN(TestObjectWritesTrash)
#include "tst_object_writes_trash.moc"
