// Connection writes that create: a file or folder lands where nothing was, or
// not at all, and the user is told which; the loser of a race hears that the
// destination exists, not that the connection broke.
#include "storage/connections/object_writes.h"

#include "cvn/s3/s3_fixture.h"
#include "support/fixtures/local_file_edits.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "support/fixtures/writable_connection.h"

#include <QFile>
#include <QTemporaryDir>

using cvn::test::LoggedRequest;
using cvn::test::user_error_text;
using cvn::test::WritableConnection;

namespace {

// The error texts are compared whole, so a reworded message fails these tests. The same taken name
// gives two texts: an upload answers with EXISTS, a folder creation with LOCATION_EXISTS.
const QString EXISTS = "Destination already exists. Existing files are not overwritten.";
const QString LOCATION_EXISTS = "That location already exists.";
const QString CHANGED = "The local file changed during upload. The unfinished upload was stopped.";

// Gives the path of the new file, or an empty string when the open or the write falls short. The
// check sits in an if because QVERIFY returns without a value and can't be used in a function that
// returns one. The QFile closes on return, so the bytes are flushed before a caller uploads the
// path.
QString local_file(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return path;
}

// Filters the server's log down to the methods that can change a bucket, in the order they came.
// GET and HEAD are left out, so a test can demand that nothing was written while the provider was
// still free to look.
std::vector<LoggedRequest> writes_of(const cvn::test::S3TestServer& server)
{
    std::vector<LoggedRequest> writes;
    for (const LoggedRequest& request : server.requests()) {
        if (request.method == "PUT" || request.method == "POST" || request.method == "DELETE")
            writes.push_back(request);
    }
    return writes;
}

}  // namespace

// Each test builds its own connection, so objects, faults and the request log start fresh. The
// usual path is to seed or rig the test server, call the provider, then check three things: the
// text the user gets, what the bucket holds, and which requests went out. Qt Test pairs a slot
// with the one of the same name plus _data and runs it once per row, so the two must be renamed
// together.
class TestObjectWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_file_and_a_folder_land_where_nothing_was_data() { cvn::test::vendor_rows(); }

    void a_file_and_a_folder_land_where_nothing_was()
    {
        QFETCH(QString, kind);
        // Provider paths are relative to the prefix, while the server is asked for full keys:
        // "docs/a.bin" is stored as "p1/docs/a.bin".
        WritableConnection connection(kind, {{"prefix", "p1"}});
        auto& server = connection.server();
        QTemporaryDir local;
        // That is 3,145,735 bytes. The odd 7 leave a short piece after the last whole MiB, so a
        // body cut to full reads would fail the comparison below.
        const QByteArray data = cvn::test::pattern(3 * 1024 * 1024 + 7);
        const auto provider = connection.provider();
        qint64 shown = 0;
        cvn::OperationContext context;
        // A failed QCOMPARE in here returns from the lambda alone: the failure is recorded, but
        // the upload carries on. The lambda holds references to data and shown, which must outlive
        // the call.
        context.progress = [&](qint64 done, qint64 total) {
            QCOMPARE(total, data.size());
            shown = done;
        };

        QVERIFY(provider->upload_file(local_file(local, "a.bin", data), "docs/a.bin", {}, {}, true, context));
        QVERIFY(provider->create_folder("docs/new"));

        QCOMPARE(server.object("photos", "p1/docs/a.bin")->data, cvn::test::text(data));
        // A folder is an empty object whose key ends in a slash; without the slash it would be a
        // file named "new".
        QCOMPARE(server.object("photos", "p1/docs/new/")->data, std::string());
        QCOMPARE(shown, data.size());
        const auto writes = writes_of(server);
        // One put for the file and one for the folder marker. An upload in parts would log more
        // writes than this.
        QCOMPARE(writes.size(), std::size_t(2));
        // The "*" makes the service refuse the put when the key is already there. B2 must be sent
        // no such header, so an empty value is expected for it.
        for (const LoggedRequest& write : writes)
            QCOMPARE(QString::fromStdString(write.header("if-none-match")), kind == u"b2" ? "" : "*");
        QVERIFY(provider->exists("docs/new"));
    }

    void an_existing_item_is_never_replaced_data() { cvn::test::vendor_rows(); }

    void an_existing_item_is_never_replaced()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        server.put_object("photos", "a.txt", "theirs");
        server.put_object("photos", "folder/inside.txt", "theirs");
        QTemporaryDir local;
        const QString mine = local_file(local, "mine.txt", "mine");
        const auto provider = connection.provider();

        // The two names are taken in different ways: "a.txt" is a key itself, while "folder" has
        // no marker and exists only because "folder/inside.txt" begins with it. Both ways must
        // stop a file as well as a folder.
        for (const char* path : {"a.txt", "folder"}) {
            QCOMPARE(user_error_text([&] { provider->upload_file(mine, path, {}, {}, true); }), EXISTS);
            QCOMPARE(user_error_text([&] { provider->create_folder(path, {}, {}, true); }), LOCATION_EXISTS);
        }
        // The refusal has to come from looking first. A put that the service turned down would
        // also leave the object alone, but it would show up here.
        QVERIFY(writes_of(server).empty());
        QCOMPARE(server.object("photos", "a.txt")->data, std::string("theirs"));
    }

    // Into a folder the caller just made, a put whose condition refuses a
    // taken name goes without a listing first, and still replaces nothing;
    // B2's put takes no condition, so its listing stays.
    void a_put_into_a_new_folder_leans_on_its_condition_data() { cvn::test::vendor_rows(); }

    void a_put_into_a_new_folder_leans_on_its_condition()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        const auto provider = connection.provider();
        QVERIFY(provider->create_folder("new"));
        // Stored straight on the server after create_folder has returned, so the provider has no
        // knowledge of it.
        server.put_object("photos", "new/raced.txt", "theirs");
        QTemporaryDir local;
        const QString mine = local_file(local, "mine.txt", "mine");
        cvn::OperationContext into_new;
        into_new.into_new_folder = true;
        // Recounts the whole log at each call, adding 1 for each GET with list-type. Since
        // create_folder may have listed too, only the difference between two calls says what one
        // upload did.
        const auto listings = [&] {
            int count = 0;
            for (const LoggedRequest& request : server.requests())
                count += request.method == "GET" && request.has_query_param("list-type");
            return count;
        };

        const int before = listings();
        QVERIFY(provider->upload_file(mine, "new/a.txt", {}, {}, false, into_new));
        QCOMPARE(listings() - before, kind == u"b2" ? 1 : 0);
        QCOMPARE(server.object("photos", "new/a.txt")->data, std::string("mine"));

        // R2 and S3 learn of the taken name from the refused put, B2 from its listing. The user
        // must get the same text either way.
        QCOMPARE(user_error_text([&] { provider->upload_file(mine, "new/raced.txt", {}, {}, false, into_new); }),
                 EXISTS);
        QCOMPARE(server.object("photos", "new/raced.txt")->data, std::string("theirs"));
    }

    // Gives eight rows, four for each vendor. B2 has none because its put carries no condition
    // that could lose the race. With conflict_409 false another writer's object really appears;
    // with it true the service reports a clash and stores nothing.
    void the_loser_of_a_race_is_told_the_destination_exists_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("conflict_409");
        QTest::addColumn<QString>("message");
        for (const char* kind : {"r2", "s3"}) {
            QTest::addRow("%s file, another's appears", kind) << kind << false << false << EXISTS;
            QTest::addRow("%s file, 409", kind) << kind << false << true << EXISTS;
            QTest::addRow("%s folder, another's appears", kind) << kind << true << false << LOCATION_EXISTS;
            QTest::addRow("%s folder, 409", kind) << kind << true << true << LOCATION_EXISTS;
        }
    }

    void the_loser_of_a_race_is_told_the_destination_exists()
    {
        QFETCH(QString, kind);
        QFETCH(bool, folder);
        QFETCH(bool, conflict_409);
        QFETCH(QString, message);
        WritableConnection connection(kind);
        auto& server = connection.server();
        const std::string key = folder ? "new/" : "new";
        // Both faults strike at the PUT itself, after any test for an existing item has passed.
        // The refusal therefore has to be read from the answer to the write.
        if (conflict_409)
            server.fail({.method = "PUT"}, 409, "ConditionalRequestConflict");
        else
            server.before({.method = "PUT"}, [&] { server.put_object("photos", key, "theirs"); });
        QTemporaryDir local;
        const QString mine = local_file(local, "mine.txt", "mine");
        const auto provider = connection.provider();

        QCOMPARE(user_error_text([&] { folder ? provider->create_folder("new") : provider->upload_file(mine, "new"); }),
                 message);
        // After the 409 the key must still be free; in the other case it must hold the rival's
        // object.
        QCOMPARE(server.object("photos", key).has_value(), !conflict_409);
        if (!conflict_409)
            QCOMPARE(server.object("photos", key)->data, std::string("theirs"));
    }

    // Each path is empty once slashes and blanks are taken away. The prefix doesn't count as a
    // name: with prefix "p1" and path " / " there is still no folder to create.
    void a_write_without_a_place_sends_nothing_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("message");
        const QString no_folder = "Select a folder inside a bucket.";
        QTest::newRow("folder at the root") << "" << "" << true << no_folder;
        QTest::newRow("folder that is the prefix itself") << "p1" << "" << true << no_folder;
        QTest::newRow("blank folder name under a prefix") << "p1" << " / " << true << no_folder;
        QTest::newRow("file at the root") << "" << "/" << false << "Select a file destination inside a bucket.";
    }

    void a_write_without_a_place_sends_nothing()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, path);
        QFETCH(bool, folder);
        QFETCH(QString, message);
        WritableConnection connection("s3", {{"prefix", prefix}});
        QTemporaryDir local;
        const QString mine = local_file(local, "mine.txt", "mine");
        const auto provider = connection.provider();
        QCOMPARE(user_error_text([&] { folder ? provider->create_folder(path) : provider->upload_file(mine, path); }),
                 message);
        // The path alone decides, so the refusal must come before even a read goes out.
        QCOMPARE(connection.server().request_count(), 0);
    }

    void a_bucket_is_no_folder_of_an_all_buckets_connection()
    {
        // With all buckets on, the first part of a path names the bucket: "photos/inside" means
        // key "inside/" in "photos", and "photos" alone leaves no folder name.
        WritableConnection connection("b2", {{"all_buckets", "true"}, {"bucket", ""}});
        const auto provider = connection.provider();
        QCOMPARE(user_error_text([&] { provider->create_folder("photos"); }), "Select a folder inside a bucket.");
        QVERIFY(provider->create_folder("photos/inside"));
        QVERIFY(connection.server().object("photos", "inside/"));
    }

    void a_file_past_20_gib_is_refused_before_any_request()
    {
        WritableConnection connection("s3");
        QTemporaryDir local;
        const QString sparse = local.filePath("sparse.bin");
        // The temporary QFile is closed at the end of this statement, leaving an empty file for
        // the resize by path that follows.
        QVERIFY(QFile(sparse).open(QIODevice::WriteOnly));
        // Growing the file sets its length without writing the data. One byte over the limit is
        // the smallest size that must be refused.
        QVERIFY(QFile::resize(sparse, cvn::MAX_UPLOAD_SIZE + 1));
        QCOMPARE(user_error_text([&] { connection.provider()->upload_file(sparse, "big.bin"); }),
                 "This upload exceeds the 20 GiB per-file limit.");
        QCOMPARE(connection.server().request_count(), 0);
    }

    void a_file_changed_while_it_is_sent_stores_nothing_data() { cvn::test::local_file_edit_rows(); }

    // The body goes out in 1 MiB reads; the change comes after the first.
    void a_file_changed_while_it_is_sent_stores_nothing()
    {
        QFETCH(QString, change);
        WritableConnection connection("s3");
        QTemporaryDir local;
        const QString path = cvn::test::dated_file(local.filePath("doc.bin"), cvn::test::pattern(4 * 1024 * 1024));
        const auto provider = connection.provider();
        bool changed = false;
        cvn::OperationContext context;
        // The edit waits for done > 0, so part of the body has already been read. Once changed is
        // true it isn't repeated. The flag takes the result of the edit, and the QVERIFY on it
        // below shows that the edit took place.
        context.progress = [&](qint64 done, qint64) {
            if (!changed && done > 0)
                changed = cvn::test::edit_local_file(path, change);
        };
        QCOMPARE(user_error_text([&] { provider->upload_file(path, "doc.bin", {}, {}, true, context); }), CHANGED);
        QVERIFY(changed);
        QVERIFY(!connection.server().object("photos", "doc.bin"));
    }

    void a_cancel_during_the_body_stores_nothing()
    {
        WritableConnection connection("r2");
        QTemporaryDir local;
        const QString path = local_file(local, "doc.bin", cvn::test::pattern(4 * 1024 * 1024));
        bool cancel = false;
        cvn::OperationContext context;
        // The progress callback sets the flag and the cancelled callback reports it, so the cancel
        // can't come before the first bytes are counted. A cancel has its own exception type and
        // isn't turned into an error text.
        context.progress = [&](qint64 done, qint64) { cancel = done > 0; };
        context.cancelled = [&] { return cancel; };
        QVERIFY_THROWS_EXCEPTION(cvn::OperationCancelled,
                                 connection.provider()->upload_file(path, "doc.bin", {}, {}, true, context));
        QVERIFY(cancel);
        QVERIFY(!connection.server().object("photos", "doc.bin"));
    }
};

CVN_TEST_MAIN(TestObjectWrites)
#include "tst_object_writes.moc"
