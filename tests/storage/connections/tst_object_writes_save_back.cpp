// Saving an edited file back: only over the version that was opened, after a
// copy of that version went to the bucket's history, keeping the object's
// headers, metadata and tags; every way it stops says why and leaves the
// cloud as it was, the history copy aside.
#include "storage/connections/object_writes.h"

#include "cvn/s3/s3_fixture.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/object_provider.h"
#include "support/fixtures/local_file_edits.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/s3_boto3_check.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

using cvn::EditFingerprint;
using cvn::test::LoggedRequest;
using cvn::test::S3TestServer;
using cvn::test::user_error_text;
using cvn::test::WritableConnection;

namespace {

// The tests compare these texts in full with the message the user gets, so a reworded message in
// the save path must be changed here too. CHANGED_DURING_SAVE promises that a backup is retained,
// so it fits only a stop that comes after the history copy was made; CHANGED_SINCE_OPENED makes no
// such promise.
const QString UNAVAILABLE =
    "Automatic save-back is unavailable for this provider. Your edited local copy is retained.";
const QString UNVERIFIABLE = "Cannot verify the original cloud file. Your edited local copy is retained.";
const QString TOO_LARGE = "Save-back larger than 5 GiB is not supported. Your edited local copy is retained.";
const QString CHANGED_SINCE_OPENED =
    "The cloud file changed since it was opened. Save-back stopped; your edited local copy is retained.";
const QString CHANGED_DURING_SAVE =
    "The cloud file changed during saving. Your edited local copy and the backup are retained.";
const QString UNCONFIRMED =
    "The upload response could not be verified. Your local copy is retained; refresh the cloud file before retrying.";
const QString CHANGED_LOCALLY = "The local file changed during upload. The unfinished upload was stopped.";

// PATH is what a caller hands to the provider, and KEY is where the same file lies in the bucket.
// They differ by the connection's prefix "p1", so changing one means changing the other.
const QString PATH = "docs/report.txt";
const std::string KEY = "p1/docs/report.txt";
const std::string ORIGINAL = "the original";
const std::string THEIRS = "another's save";
// This is 41 bytes against the 12 of ORIGINAL, so a length carried over from the opened version by
// mistake would show up in the saved fingerprint.
const QByteArray EDITED = "the edited text, longer than the original";
// The "&" and "=" would split a tag if the set were carried over without URL encoding, and the
// non-ASCII letters test its UTF-8 bytes. The plain pair needs no escaping at all.
const cvn::s3::TagSet TAGS = {{"team&co", "a=b"}, {"größe", "ü & ß"}, {"plain", "1"}};

// Rows shared by the tests that must hold for both vendors. Backblaze B2 is absent because a
// save-back there is refused outright, which the last test of this class covers.
void saving_vendor_rows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("Amazon S3") << "s3";
    QTest::newRow("Cloudflare R2") << "r2";
}

// Says when an Amazon S3 bucket starts keeping versions: before the object is stored, after it, or
// not at all. With from_after_the_object the stored object gets the version ID "null". An R2
// fixture ignores the value.
enum class Versions { kept, from_after_the_object, none };

// "docs/report.txt" under the prefix "p1" of a read/write connection, stored
// with content and encryption headers, metadata and (Amazon S3) tags; an
// Amazon S3 bucket keeps versions unless told otherwise. The edited copy
// waits in a local folder.
struct EditedFile {
    // Seeds the bucket and the local copy in an order that matters: versioning on or off, the
    // object, its snapshot, the edited file, and the request mark last. The cast to a reference
    // throws if the provider is not an ObjectProvider, so a wrong connection kind stops the test
    // here.
    explicit EditedFile(const QString& kind, Versions versions = Versions::kept)
        : connection(kind, {{"prefix", "p1"}})
        , provider(connection.provider())
        , writes(dynamic_cast<cvn::ObjectProvider&>(*provider))
    {
        const bool s3 = kind == u"s3";
        if (s3 && versions == Versions::kept)
            server().enable_versioning("photos");
        cvn::s3::PutObjectArgs put{"photos", KEY, std::make_shared<cvn::s3::BytesBody>(ORIGINAL)};
        put.metadata = {{"author", "Ana"}, {"reviewed", "yes"}};
        put.content.content_type = "text/plain; charset=utf-8";
        put.content.cache_control = "max-age=60";
        put.content.content_disposition = "attachment; filename=\"report.txt\"";
        put.content.content_language = "en";
        put.content.expires = "Wed, 21 Oct 2037 07:28:00 GMT";
        put.content.server_side_encryption = "aws:kms";
        put.content.sse_kms_key_id = "arn:aws:kms:ap-southeast-1:111122223333:key/corvane";
        put.content.bucket_key_enabled = true;
        if (s3)
            put.tagging = TAGS;
        cvn::test::client_for(server())->put_object(put);
        // Enabling versioning only after the PUT leaves the object without a version ID of its
        // own, as in a bucket that was used for a while before versioning was switched on.
        if (s3 && versions == Versions::from_after_the_object)
            server().enable_versioning("photos");
        // Taken before anything is saved; later comparisons of ETag, headers and metadata use this
        // snapshot and not values typed in again.
        original = *server().object("photos", KEY);
        local = cvn::test::dated_file(dir.filePath("report.txt"), EDITED);
        // Read last, so the PUT that seeds the object stays below the mark and the request checks
        // see only what opening and saving send.
        mark = server().request_count();
    }

    S3TestServer& server() { return connection.server(); }
    // Sends requests of its own, after the mark. A test that edits the object behind the user's
    // back must call this first, because the fingerprint describes whatever is stored at that
    // moment.
    EditFingerprint opened() { return writes.edit_fingerprint(PATH, {}); }
    // The requests since the file was seeded.
    std::vector<LoggedRequest> requests()
    {
        // The result is a copy of the log as it stands now, so call this again after further
        // requests instead of keeping an earlier result.
        std::vector<LoggedRequest> since;
        for (const LoggedRequest& request : server().requests()) {
            if (request.number > mark)
                since.push_back(request);
        }
        return since;
    }
    // The save's own PUT of the object, not the history copy's.
    std::vector<LoggedRequest> puts_of_the_object()
    {
        std::vector<LoggedRequest> puts;
        for (const LoggedRequest& request : requests()) {
            if (request.method == "PUT" && request.path == "/photos/" + KEY && !request.has_header("x-amz-copy-source"))
                puts.push_back(request);
        }
        return puts;
    }
    // Every key of the history, at the bucket's root.
    std::vector<std::string> history()
    {
        std::vector<std::string> keys;
        for (const std::string& key : server().keys("photos")) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The history lies at the bucket's root and not under "p1/", unlike the
            // connection's own files.
            if (key.rfind(".wayfold-history/", 0) == 0)
                keys.push_back(key);
        }
        return keys;
    }

    // Members are initialised in the order they are declared, and each of the first three is built
    // from the one before: the connection makes the provider, and writes refers into the provider.
    // Reordering them would bind writes to an object that does not exist yet.
    WritableConnection connection;
    std::unique_ptr<cvn::StorageProvider> provider;
    cvn::ObjectWrites& writes;
    cvn::test::StoredObject original;
    QTemporaryDir dir;
    QString local;
    int mark = 0;
};

}  // namespace

// Each slot with a twin ending in _data runs once per row of that twin. The usual course is to
// seed an EditedFile, take its fingerprint, arrange an interference on the server or the local
// file, save, and then compare the message, the stored object, the history and the request log.
class TestObjectWritesSaveBack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_edit_replaces_the_opened_version_and_keeps_its_fields_data() { saving_vendor_rows(); }

    void the_edit_replaces_the_opened_version_and_keeps_its_fields()
    {
        QFETCH(QString, kind);
        EditedFile file(kind);
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        QCOMPARE(opened.etag, std::optional(file.original.etag));
        // Only the Amazon S3 fixture has versioning on, so R2 must report no version at all and
        // not an empty one.
        QCOMPARE(opened.version_id.has_value(), kind == u"s3");
        QCOMPARE(opened.content_length, std::optional<std::uint64_t>(ORIGINAL.size()));
        QCOMPARE(opened.content.content_type, std::optional<std::string>("text/plain; charset=utf-8"));
        QCOMPARE(opened.content.bucket_key_enabled, std::optional(true));
        QCOMPARE(opened.metadata, file.original.metadata);
        // Starts at a value no progress report can give, so the later comparison with 41 also
        // proves that the callback ran.
        qint64 shown = -1;
        cvn::OperationContext context;
        context.progress = [&](qint64 done, qint64 total) {
            // A failed QCOMPARE returns from this lambda only. The test is marked as failed, but
            // the save itself carries on.
            QCOMPARE(total, EDITED.size());
            shown = done;
        };

        const cvn::SavedEdit saved = file.writes.save_edited_file(file.local, PATH, opened, context);

        const auto now = server.object("photos", KEY);
        QCOMPARE(now->data, cvn::test::text(EDITED));
        QCOMPARE(now->headers, file.original.headers);
        QCOMPARE(now->metadata, file.original.metadata);
        // A PUT replaces an object together with its tags, so they survive only if the save reads
        // them and sends them again. For R2 the expected set is empty.
        QCOMPARE(now->tags, kind == u"s3" ? TAGS : cvn::test::HeaderList{});
        QCOMPARE(shown, EDITED.size());
        const auto puts = file.puts_of_the_object();
        QCOMPARE(puts.size(), std::size_t(1));
        // The condition travels with the PUT, so the server compares and replaces in one step. A
        // separate check beforehand would leave a gap in which another save could be overwritten.
        QCOMPARE(puts.front().header("if-match"), *opened.etag);
        for (const LoggedRequest& request : file.requests())
            QVERIFY2(kind == u"s3" || !request.has_query_param("tagging"), "R2 keeps no tags to read");

        QCOMPARE(saved.fingerprint.etag, std::optional(now->etag));
        QCOMPARE(saved.fingerprint.version_id,
                 kind == u"s3" ? std::optional(now->version_id) : std::optional<std::string>());
        QCOMPARE(saved.fingerprint.content_length, std::optional<std::uint64_t>(EDITED.size()));
        QVERIFY(saved.fingerprint.content == opened.content);
        // The folder between the root and the name is a fresh ID of 32 lowercase hex digits, so
        // two saves of one file do not collide. Only the last part of the path is kept:
        // "docs/report.txt" ends in "report.txt", without "docs".
        static const QRegularExpression history_key("^\\.wayfold-history/[0-9a-f]{32}/report\\.txt$");
        QVERIFY2(history_key.match(saved.history_key).hasMatch(), qPrintable(saved.history_key));
        QCOMPARE(file.history(), std::vector{saved.history_key.toStdString()});
        QCOMPARE(server.object("photos", saved.history_key.toStdString())->data, ORIGINAL);

        // The fingerprint handed back is the one the next save needs.
        QVERIFY(!cvn::test::dated_file(file.local, "edited again").isEmpty());
        // The first fingerprint would be refused by now, because the object has a new ETag.
        // Passing this save to the next one must work without opening the file again, and it adds
        // a second history copy.
        file.writes.save_edited_file(file.local, PATH, saved.fingerprint, {});
        QCOMPARE(server.object("photos", KEY)->data, std::string("edited again"));
        QCOMPARE(file.history().size(), std::size_t(2));
    }

    // A reader we did not write sees what the save carried over.
    void the_saved_fields_read_back_with_boto3()
    {
        EditedFile file("s3");
        auto& server = file.server();
        file.writes.save_edited_file(file.local, PATH, file.opened(), {});
        QJsonArray tags;
        for (const auto& [key, value] : TAGS)
            tags.append(QJsonObject{{"Key", QString::fromStdString(key)}, {"Value", QString::fromStdString(value)}});
        // Lists only some of the seeded fields. The tags keep the order of TAGS, and the whole
        // object is passed to the check as one compact JSON argument.
        const QJsonObject expected{{"ContentType", "text/plain; charset=utf-8"},
                                   {"CacheControl", "max-age=60"},
                                   {"Metadata", QJsonObject{{"author", "Ana"}, {"reviewed", "yes"}}},
                                   {"TagSet", tags}};

        const auto check = cvn::test::run_boto3_check(
            server.endpoint(), server.key_id(), server.secret(), server.ca_file(),
            {"--region", QString::fromStdString(server.region()), "read-attributes", "photos",
             QString::fromStdString(KEY), QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact))});
        QVERIFY2(check.exit_code == 0, qPrintable(check.output));
    }

    // The first PUT of a save is the history copy, so the hook replaces the object just before it.
    // The copy names the opened version and still gets ORIGINAL, though THEIRS is current by then.
    // The save's own PUT then fails its If-Match, hence the message about a change during saving.
    void the_history_copy_is_the_opened_version()
    {
        EditedFile file("s3");
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        // Another's save lands after the tags were read, before the copy.
        server.before({.method = "PUT"}, [&] { server.put_object("photos", KEY, THEIRS); });

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(file.local, PATH, opened, {}); }),
                 CHANGED_DURING_SAVE);

        QCOMPARE(server.object("photos", KEY)->data, THEIRS);
        const auto history = file.history();
        QCOMPARE(history.size(), std::size_t(1));
        QCOMPARE(server.object("photos", history.front())->data, ORIGINAL);
        for (const LoggedRequest& request : file.requests()) {
            if (request.has_header("x-amz-copy-source"))
                QCOMPARE(request.header("x-amz-copy-source"), "/photos/" + KEY + "?versionId=" + *opened.version_id);
        }
    }

    void an_object_from_before_versioning_is_named_by_no_version()
    {
        EditedFile file("s3", Versions::from_after_the_object);
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        // The fingerprint reports "null" as it stands, yet no request may pass it on as a
        // versionId; the loop below checks both the query and the copy source.
        QCOMPARE(opened.version_id, std::optional<std::string>("null"));

        const cvn::SavedEdit saved = file.writes.save_edited_file(file.local, PATH, opened, {});

        QCOMPARE(server.object("photos", KEY)->tags, TAGS);
        QCOMPARE(server.object("photos", saved.history_key.toStdString())->data, ORIGINAL);
        // Versioning is on by the time of the save, so the replacement gets a real version ID.
        QVERIFY(saved.fingerprint.version_id && *saved.fingerprint.version_id != "null");
        int named = 0;
        for (const LoggedRequest& request : file.requests()) {
            named += request.has_query_param("tagging") || request.has_header("x-amz-copy-source");
            QVERIFY2(request.query.find("versionId") == std::string::npos
                         && request.header("x-amz-copy-source").find("versionId") == std::string::npos,
                     request.query.c_str());
        }
        // One request reads the tags and one makes the history copy. Without this count the loop
        // would also pass if neither had been sent.
        QCOMPARE(named, 2);
    }

    void an_object_replaced_after_opening_is_left_alone_data() { saving_vendor_rows(); }

    // Here the other save lands between opening and saving, so comparing fingerprints is enough to
    // stop. Nothing but GET and HEAD may have been sent, and no history copy exists.
    void an_object_replaced_after_opening_is_left_alone()
    {
        QFETCH(QString, kind);
        EditedFile file(kind);
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        server.put_object("photos", KEY, THEIRS);

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(file.local, PATH, opened, {}); }),
                 CHANGED_SINCE_OPENED);

        QCOMPARE(server.object("photos", KEY)->data, THEIRS);
        for (const LoggedRequest& request : file.requests())
            QVERIFY2(request.method == "GET" || request.method == "HEAD", request.method.c_str());
        QVERIFY(file.history().empty());
    }

    void a_refused_history_copy_is_a_change_since_opening_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Cloudflare R2") << "r2";
        QTest::newRow("Amazon S3 without versions") << "s3";
    }

    // Without versions the copy can name only the key, and its source test
    // sees another's save that landed after the fingerprint was compared.
    void a_refused_history_copy_is_a_change_since_opening()
    {
        QFETCH(QString, kind);
        EditedFile file(kind, Versions::none);
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        // Guards the setup: with a version ID the copy would succeed from the old version, and the
        // refusal this test is about would not happen.
        QVERIFY(!opened.version_id);
        server.before({.method = "PUT"}, [&] { server.put_object("photos", KEY, THEIRS); });

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(file.local, PATH, opened, {}); }),
                 CHANGED_SINCE_OPENED);

        QCOMPARE(server.object("photos", KEY)->data, THEIRS);
        QVERIFY(file.history().empty());
        QVERIFY(file.puts_of_the_object().empty());
        int refused = 0;
        for (const LoggedRequest& request : file.requests())
            refused += request.has_header("x-amz-copy-source") && request.status == 412;
        // Exactly one copy is answered with 412, Precondition Failed. As no backup was made, the
        // message must be the one that does not mention a backup.
        QCOMPARE(refused, 1);
    }

    void a_refused_put_keeps_the_history_copy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("conflict_409");
        for (const char* kind : {"s3", "r2"}) {
            QTest::addRow("%s, another's save lands before ours", kind) << kind << false;
            QTest::addRow("%s, 409 ConditionalRequestConflict", kind) << kind << true;
        }
    }

    // The filters name KEY as well as the method, so the history copy, which is a PUT to another
    // key, goes through and only the save's own PUT is hit. Both a failed condition and a 409 must
    // give the same message and leave the copy in place.
    void a_refused_put_keeps_the_history_copy()
    {
        QFETCH(QString, kind);
        QFETCH(bool, conflict_409);
        EditedFile file(kind);
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        if (conflict_409)
            server.fail({.method = "PUT", .key = KEY}, 409, "ConditionalRequestConflict");
        else
            server.before({.method = "PUT", .key = KEY}, [&] { server.put_object("photos", KEY, THEIRS); });

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(file.local, PATH, opened, {}); }),
                 CHANGED_DURING_SAVE);

        // In the 409 rows the server only answers with the error and nobody else saves, so the
        // original is still there; in the other rows the rival's content must survive.
        QCOMPARE(server.object("photos", KEY)->data, conflict_409 ? ORIGINAL : THEIRS);
        const auto history = file.history();
        QCOMPARE(history.size(), std::size_t(1));
        QCOMPARE(server.object("photos", history.front())->data, ORIGINAL);
    }

    void an_answer_without_an_etag_is_not_trusted_data() { saving_vendor_rows(); }

    void an_answer_without_an_etag_is_not_trusted()
    {
        QFETCH(QString, kind);
        EditedFile file(kind);
        const EditFingerprint opened = file.opened();
        // The object is replaced, but without an ETag there is no fingerprint to hand back for a
        // next save. The single PUT counted below shows that the request is not simply sent again.
        file.server().strip_header({.method = "PUT", .key = KEY}, "etag");

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(file.local, PATH, opened, {}); }), UNCONFIRMED);
        QCOMPARE(file.puts_of_the_object().size(), std::size_t(1));
    }

    void a_file_changed_while_it_is_sent_replaces_nothing_data() { cvn::test::local_file_edit_rows(); }

    // The body goes out in 1 MiB reads; the change comes after the first.
    void a_file_changed_while_it_is_sent_replaces_nothing()
    {
        QFETCH(QString, change);
        EditedFile file("s3");
        const QString path = cvn::test::dated_file(file.local, cvn::test::pattern(4 * 1024 * 1024));
        const EditFingerprint opened = file.opened();
        bool changed = false;
        cvn::OperationContext context;
        // The first report can come with done at 0, before any bytes have gone, so the edit waits
        // for a positive count. The flag keeps it from being repeated on later reports.
        context.progress = [&](qint64 done, qint64) {
            if (!changed && done > 0)
                changed = cvn::test::edit_local_file(path, change);
        };

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(path, PATH, opened, context); }), CHANGED_LOCALLY);
        QVERIFY(changed);
        QCOMPARE(file.server().object("photos", KEY)->data, ORIGINAL);
        // Versioning is on, so even a replacement that was later undone would leave a second
        // version under this key. The history copy has a key of its own and does not count here.
        QCOMPARE(file.server().versions("photos", KEY).size(), std::size_t(1));
    }

    // An empty body has no last bytes before which to test the file.
    void an_emptied_file_that_changes_before_its_put_replaces_nothing()
    {
        EditedFile file("r2");
        const QString path = cvn::test::dated_file(file.local, {});
        const EditFingerprint opened = file.opened();
        bool changed = false;
        // The first PUT is the history copy, so the file grows after the save has begun and before
        // its own PUT is due. That PUT must then not be sent at all.
        file.server().before({.method = "PUT"}, [&] { changed = cvn::test::edit_local_file(path, "append"); });

        QCOMPARE(user_error_text([&] { file.writes.save_edited_file(path, PATH, opened, {}); }), CHANGED_LOCALLY);
        QVERIFY(changed);
        QCOMPARE(file.server().object("photos", KEY)->data, ORIGINAL);
        QVERIFY(file.puts_of_the_object().empty());
    }

    void a_stop_before_the_put_keeps_the_history_copy_data()
    {
        QTest::addColumn<bool>("disconnect");
        QTest::newRow("cancelled at the sign of life") << false;
        QTest::newRow("disconnected during the history copy") << true;
    }

    void a_stop_before_the_put_keeps_the_history_copy()
    {
        QFETCH(bool, disconnect);
        EditedFile file("r2");
        auto& server = file.server();
        const EditFingerprint opened = file.opened();
        bool cancel = false;
        cvn::OperationContext context;
        // A report with done at 0 sets the flag, and the save finds it through cancelled. The
        // history copy expected at the end shows that this report comes after the copy and before
        // the object's PUT.
        context.progress = [&](qint64 done, qint64) { cancel = !disconnect && done == 0; };
        context.cancelled = [&] { return cancel; };
        // Disconnects while the copy is under way. The copy still completes, but the connection
        // has to be looked at again before the PUT is sent.
        if (disconnect)
            server.before({.method = "PUT"}, [&] { file.connection.store->disconnect(file.connection.id); });

        const QString message =
            user_error_text([&] { file.writes.save_edited_file(file.local, PATH, opened, context); });

        QCOMPARE(message, disconnect ? "This cloud is disconnected. Use Settings → Reconnect cloud to connect again."
                                     : "Cancelled");
        QVERIFY(file.puts_of_the_object().empty());
        QCOMPARE(server.object("photos", KEY)->data, ORIGINAL);
        QCOMPARE(file.history().size(), std::size_t(1));
    }

    void what_cannot_be_saved_back_is_refused_before_any_request_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("known_etag");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("Backblaze B2") << "b2" << PATH << true << qint64(4) << UNAVAILABLE;
        QTest::newRow("opened without an ETag") << "s3" << PATH << false << qint64(4) << UNVERIFIABLE;
        QTest::newRow("the connection's own folder") << "r2" << "/" << true << qint64(4) << UNVERIFIABLE;
        // The size is one byte over the constant the code itself uses, so the row moves along with
        // the limit. A file of exactly the limit is not covered.
        QTest::newRow("one byte past 5 GiB") << "s3" << PATH << true << cvn::SAVE_BACK_LIMIT + 1 << TOO_LARGE;
    }

    void what_cannot_be_saved_back_is_refused_before_any_request()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(bool, known_etag);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        WritableConnection connection(kind, {{"prefix", "p1"}});
        QTemporaryDir local;
        const QString edited = local.filePath("report.txt");
        QVERIFY(QFile(edited).open(QIODevice::WriteOnly));
        // Sets the length without writing the content, which keeps the row of more than 5 GiB
        // quick.
        QVERIFY(QFile::resize(edited, size));
        EditFingerprint expected;
        if (known_etag)
            expected.etag = "\"0123456789abcdef0123456789abcdef\"";
        const auto provider = connection.provider();
        auto& writes = dynamic_cast<cvn::ObjectProvider&>(*provider);

        QCOMPARE(user_error_text([&] { writes.save_edited_file(edited, path, expected, {}); }), message);
        // Counts from the creation of the server, so setting up the connection and the provider
        // must not send a request either.
        QCOMPARE(connection.server().request_count(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated .moc has to be included below
// the class.
CVN_TEST_MAIN(TestObjectWritesSaveBack)
#include "tst_object_writes_save_back.moc"
