// A file past the single-put limit goes up in parts and either lands whole,
// as the file was when opened, or leaves no unfinished upload behind; each
// way it can fail is told with its own text.
#include "storage/connections/object_writes.h"

#include "cvn/s3/s3_fixture.h"
#include "storage/connections/object_provider.h"
#include "support/fixtures/local_file_edits.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "support/fixtures/writable_connection.h"
#include "support/s3/s3_boto3_check.h"

#include <QFile>
#include <QTemporaryDir>

using cvn::test::dated_file;
using cvn::test::LoggedRequest;
using cvn::test::S3TestServer;
using cvn::test::user_error_text;
using cvn::test::WritableConnection;

namespace {

// The type is qsizetype so that sizes built from it match QByteArray lengths; FILE_SIZE comes to
// 11,534,337 bytes. The extra byte makes the last part uneven.
constexpr qsizetype MIB = 1024 * 1024;
// Three parts: 5 MiB, 5 MiB and 1 MiB + 1.
constexpr qsizetype FILE_SIZE = 11 * MIB + 1;
const QString CHANGED = "The local file changed during upload. The unfinished upload was stopped.";
// Read as UTF-8 because the text holds an arrow outside ASCII; a Latin-1 reading would break the
// comparison.
const QString DISCONNECTED =
    QString::fromUtf8("This cloud is disconnected. Use Settings \u2192 Reconnect cloud to connect again.");

// Counts requests by method and query parameter, since the steps of a multipart upload share one
// key: PUT with partNumber sends a part, POST with uploadId completes, DELETE with uploadId
// aborts.
int count_of(const S3TestServer& server, const std::string& method, const std::string& query_param)
{
    int count = 0;
    for (const LoggedRequest& request : server.requests())
        count += request.method == method && request.has_query_param(query_param);
    return count;
}

}  // namespace

// The tests follow one upload through its steps: open, send the parts, complete, check the size. A
// hook or fault on the server breaks one step, and the test then checks the text, how many aborts
// were sent and how many uploads are still open. The last two are kept apart because an abort can
// itself fail. The s3rver test at the end runs the same path against a separate server.
class TestObjectWritesMultipart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_large_file_goes_up_in_parts_data() { cvn::test::vendor_rows(); }

    void a_large_file_goes_up_in_parts()
    {
        QFETCH(QString, kind);
        WritableConnection connection(kind);
        auto& server = connection.server();
        QTemporaryDir local;
        const QByteArray data = cvn::test::pattern(FILE_SIZE);
        const QString path = dated_file(local.filePath("big.bin"), data);
        // Keeps each reported value, because the last one alone wouldn't show whether the count
        // carries on from part to part.
        QList<qint64> shown;
        cvn::OperationContext context;
        context.progress = [&](qint64 done, qint64 total) {
            QCOMPARE(total, FILE_SIZE);
            shown << done;
        };

        QVERIFY(connection.provider()->upload_file(path, "big.bin", {}, {}, true, context));

        QCOMPARE(server.object("photos", "big.bin")->data, cvn::test::text(data));
        QCOMPARE(count_of(server, "PUT", "partNumber"), 3);
        QVERIFY(server.unfinished_uploads().empty());
        QCOMPARE(shown.last(), FILE_SIZE);
        // Progress runs over the whole file: the end of part one shows as 5 MiB and the end of
        // part two as 10 MiB. A count that began again with each part would never reach 10 MiB.
        QVERIFY(shown.contains(5 * MIB) && shown.contains(10 * MIB));
        // The condition belongs on the completion, since that is the step which makes the object
        // appear under its key. B2 must be sent none.
        for (const LoggedRequest& request : server.requests()) {
            if (request.method == "POST" && request.has_query_param("uploadId"))
                QCOMPARE(QString::fromStdString(request.header("if-none-match")), kind == u"b2" ? "" : "*");
        }
    }

    // The limit itself still counts as a single put, so parts begin one byte above it. The other
    // two rows are the empty file and the first size beyond the largest upload.
    void a_file_no_longer_past_the_limit_sends_nothing_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("at the single-put limit") << cvn::test::SMALL_PARTS.single_put_limit;
        QTest::newRow("one byte past 20 GiB") << cvn::MAX_UPLOAD_SIZE + 1;
    }

    // upload_file chose parts for a larger file; what is opened decides.
    void a_file_no_longer_past_the_limit_sends_nothing()
    {
        QFETCH(qint64, size);
        WritableConnection connection("s3");
        QTemporaryDir local;
        const QString path = local.filePath("big.bin");
        QFile file(path);
        // Resizing gives the length without writing data, which keeps the row just over 20 GiB
        // quick to set up.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        const auto provider = connection.provider();
        // Calling upload_multipart directly skips the size check in upload_file, as if the file
        // had shrunk or grown after that check. The cast throws if the provider is of another
        // type, and the reference holds only while provider is alive.
        auto& writes = dynamic_cast<cvn::ObjectWrites&>(*provider);

        QCOMPARE(user_error_text([&] { writes.upload_multipart(path, "big.bin", "photos", "big.bin", {}); }),
                 "The local file changed before upload. Nothing was uploaded.");
        QCOMPARE(connection.server().request_count(), 0);
    }

    void a_file_changed_between_parts_leaves_no_upload_data() { cvn::test::local_file_edit_rows(); }

    void a_file_changed_between_parts_leaves_no_upload()
    {
        QFETCH(QString, change);
        WritableConnection connection("s3");
        auto& server = connection.server();
        QTemporaryDir local;
        const QString path = dated_file(local.filePath("big.bin"), cvn::test::pattern(FILE_SIZE));
        bool changed = false;
        // The edit runs when a part arrives, so the upload is already open and stopping now
        // requires an abort. The flag shows that the edit really happened.
        server.before({.method = "PUT", .query_param = "partNumber"},
                      [&] { changed = cvn::test::edit_local_file(path, change); });

        QCOMPARE(user_error_text([&] { connection.provider()->upload_file(path, "big.bin"); }), CHANGED);
        QVERIFY(changed);
        QVERIFY(server.unfinished_uploads().empty());
        // One abort must be sent and must work; the empty list of unfinished uploads alone
        // wouldn't show that it was asked for only once.
        QCOMPARE(count_of(server, "DELETE", "uploadId"), 1);
        QVERIFY(!server.object("photos", "big.bin"));
    }

    // The column aborts counts the abort requests sent, whether or not they worked; left_open
    // counts the uploads still open on the server. A failing abort therefore gives 1 and 1, and a
    // fault after a successful completion gives 0 and 0.
    void a_failure_once_the_upload_is_open_is_told_and_aborted_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("aborts");
        QTest::addColumn<int>("left_open");
        const QString completion = "Upload completion could not be confirmed. Keep the local file and inspect the "
                                   "destination before retrying.";
        // The service opened an upload it did not name: nothing can abort it.
        QTest::newRow("no upload id") << "no upload id"
                                      << "The cloud did not confirm the multipart upload start. The local file is "
                                         "retained."
                                      << 0 << 1;
        QTest::newRow("no part ETag") << "no part etag"
                                      << "A cloud part was not acknowledged. The unfinished upload was stopped." << 1
                                      << 0;
        // A rival that appears before the third part is found before completion and has its own
        // text. In the next row it appears only at the completion, and the user gets the more
        // cautious text shared by failed completions.
        QTest::newRow("destination appearing") << "destination appears"
                                               << "Destination appeared during upload. The unfinished upload was "
                                                  "stopped."
                                               << 1 << 0;
        QTest::newRow("destination appearing at completion") << "appears at completion" << completion << 1 << 0;
        QTest::newRow("failing completion") << "completion fails" << completion << 1 << 0;
        QTest::newRow("conflicting completion") << "completion conflicts" << completion << 1 << 0;
        QTest::newRow("failing abort") << "abort fails"
                                       << "The unfinished upload could not be cleaned up. Keep the local file and "
                                          "inspect cloud multipart uploads before retrying."
                                       << 1 << 1;
        QTest::newRow("wrong size after it") << "wrong size"
                                             << "Upload finished but its cloud size could not be verified. Keep the "
                                                "local file and inspect the destination before retrying."
                                             << 0 << 0;
        QTest::newRow("disconnect between parts") << "disconnect" << DISCONNECTED << 1 << 0;
    }

    void a_failure_once_the_upload_is_open_is_told_and_aborted()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, aborts);
        QFETCH(int, left_open);
        WritableConnection connection("s3");
        auto& server = connection.server();
        // Six bytes against the 11,534,337 of the upload, so this object can also stand for a
        // wrong size.
        const auto other = [&] { server.put_object("photos", "big.bin", "theirs"); };
        if (fault == u"no upload id") {
            server.strip_element({.method = "POST", .query_param = "uploads"}, "UploadId");
        } else if (fault == u"no part etag") {
            // The first part is acknowledged and the second isn't, so the failure comes with one
            // good part already in the upload.
            server.strip_header({.nth = 2, .method = "PUT", .query_param = "partNumber"}, "ETag");
        } else if (fault == u"destination appears") {
            server.before({.nth = 3, .method = "PUT", .query_param = "partNumber"}, other);
        } else if (fault == u"appears at completion") {
            server.before({.method = "POST", .query_param = "uploadId"}, other);
        } else if (fault == u"completion fails") {
            // The count of 10 makes the failure last, so that a completion sent again fails as
            // well.
            server.fail({.count = 10, .method = "POST", .query_param = "uploadId"}, 500, "InternalError");
        } else if (fault == u"completion conflicts") {
            server.fail({.method = "POST", .query_param = "uploadId"}, 409, "ConditionalRequestConflict");
        } else if (fault == u"abort fails") {
            // Two faults are needed: the missing ETag forces an abort, and the 403 makes that
            // abort fail. The text about the failed cleanup must win over the one about the part,
            // because it tells the user that something is left in the cloud.
            server.strip_header({.method = "PUT", .query_param = "partNumber"}, "ETag");
            server.fail({.method = "DELETE", .query_param = "uploadId"}, 403, "AccessDenied");
        } else if (fault == u"wrong size") {
            // The HEAD comes after the completion and asks for the stored size. Replacing the
            // object just before it makes the sizes differ, and by then no upload is left to
            // abort.
            server.before({.method = "HEAD"}, other);
        } else if (fault == u"disconnect") {
            // The connection is cut off in the store while a part is on its way. The abort must
            // still get through after that, as the row expects one abort and nothing left open.
            server.before({.nth = 2, .method = "PUT", .query_param = "partNumber"},
                          [&] { connection.store->disconnect(connection.id); });
        }
        QTemporaryDir local;
        const QString path = dated_file(local.filePath("big.bin"), cvn::test::pattern(FILE_SIZE));

        QCOMPARE(user_error_text([&] { connection.provider()->upload_file(path, "big.bin"); }), message);
        QCOMPARE(count_of(server, "DELETE", "uploadId"), aborts);
        QCOMPARE(int(server.unfinished_uploads().size()), left_open);
        const auto stored = server.object("photos", "big.bin");
        // In these three faults the rival's object must be left as it is, even though the user's
        // upload failed. In the others the key must stay free.
        if (fault == u"destination appears" || fault == u"appears at completion" || fault == u"wrong size")
            QCOMPARE(stored->data, std::string("theirs"));
        else
            QVERIFY(!stored);
    }

    void a_cancel_from_the_callback_aborts_the_upload()
    {
        WritableConnection connection("r2");
        auto& server = connection.server();
        QTemporaryDir local;
        const QString path = dated_file(local.filePath("big.bin"), cvn::test::pattern(FILE_SIZE));
        bool cancel = false;
        cvn::OperationContext context;
        // The "cancel ||" keeps the flag set once it has been reached, whatever later calls
        // report. At 5 MiB the first part is complete, so one part PUT is expected and no second.
        context.progress = [&](qint64 done, qint64) { cancel = cancel || done >= 5 * MIB; };
        context.cancelled = [&] { return cancel; };

        QVERIFY_THROWS_EXCEPTION(cvn::OperationCancelled,
                                 connection.provider()->upload_file(path, "big.bin", {}, {}, true, context));
        QCOMPARE(count_of(server, "PUT", "partNumber"), 1);
        // A cancel is thrown as an exception rather than told as an error, but it must clean up
        // the open upload just as a failure does.
        QCOMPARE(count_of(server, "DELETE", "uploadId"), 1);
        QVERIFY(server.unfinished_uploads().empty());
        QVERIFY(!server.object("photos", "big.bin"));
    }

    // s3rver checks no conditions: this shows the wire format of real parts.
    void real_32_mib_parts_read_back_whole_with_boto3_on_s3rver()
    {
        std::string failure;
        const auto s3rver = cvn::test::started_s3rver({"shelf"}, failure);
        QVERIFY2(s3rver, failure.c_str());
        cvn::ObjectClientOptions options;
        // The file of 70 MiB + 3 bytes is past the 40 MiB limit, so it goes up as 32 MiB, 32 MiB
        // and 6 MiB + 3. The full part size is used here in place of the small parts of the other
        // tests.
        options.upload_limits = {40 * MIB, cvn::MULTIPART_PART_SIZE};
        // The provider is built by hand because the fixture would bring its own test server, while
        // this one must talk to s3rver.
        cvn::ObjectProvider provider({{"provider", "s3"}, {"endpoint", QString::fromStdString(s3rver->endpoint())},
                                      {"region", "us-east-1"}, {"bucket", "shelf"}, {"access_mode", "read_write"}},
                                     {{"access_key", "S3RVER"}, {"secret_key", "S3RVER"}}, options);
        QTemporaryDir local;
        const QByteArray data = cvn::test::pattern(70 * MIB + 3);
        QList<qint64> shown;
        cvn::OperationContext context;
        context.progress = [&](qint64 done, qint64) { shown << done; };
        QVERIFY(provider.upload_file(dated_file(local.filePath("parts.bin"), data), "in/parts.bin", {}, {}, true,
                                     context));
        provider.close();
        // The ends of the first two parts show up in the progress values, which proves that the
        // file was split at 32 MiB and not sent in one put.
        QVERIFY(shown.contains(32 * MIB) && shown.contains(64 * MIB) && shown.last() == data.size());

        // The object is read by a different client and compared by SHA-256, so a mistake made
        // alike in this program's writing and reading can't hide. The output is printed when the
        // check fails.
        const auto check = cvn::test::run_boto3_check(s3rver->endpoint(), s3rver->key_id(), s3rver->secret(), {},
                                                      {"read-object", "shelf", "in/parts.bin",
                                                       QString::fromLatin1(cvn::test::sha256(data))});
        QVERIFY2(check.exit_code == 0, qPrintable(check.output));
    }
};

// The entry point comes from the macro, and the moc output has to follow the class it describes.
CVN_TEST_MAIN(TestObjectWritesMultipart)
#include "tst_object_writes_multipart.moc"
