// Our S3 test server against boto3, a client we did not write: every operation the
// cloud client uses, over HTTP and HTTPS, must behave as boto3 expects of S3.
#include "support/fixtures/test_main.h"
#include "support/s3/s3_boto3_check.h"
#include "support/s3/s3_test_server.h"

#include <algorithm>

using cvn::test::BucketMode;
using cvn::test::LoggedRequest;
using cvn::test::S3TestServer;
using cvn::test::S3TestServerOptions;

// Runs the external boto3 check against an in-process server and then looks at both sides: the
// exit code says whether boto3 was satisfied, and the server's request log and stored objects show
// what was really sent and kept.
class TestS3TestServerBoto3 : public QObject {
    Q_OBJECT

private:
    // Returns int so that QCOMPARE, which wants equal types, can take plain literals.
    static int count(const std::vector<LoggedRequest>& log, const std::function<bool(const LoggedRequest&)>& test)
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), test));
    }

private Q_SLOTS:
    void boto3_operations_pass_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https with a test CA") << true;
    }

    void boto3_operations_pass()
    {
        QFETCH(bool, https);
        S3TestServerOptions options;
        options.https = https;
        S3TestServer server(options);
        server.create_bucket("versioned", BucketMode::versioned);
        server.create_bucket("b2like", BucketMode::b2_like);
        // Sets up a refusal for one key, so a delete can succeed for "delete/a" and fail for this
        // one; the object checks below rely on that difference.
        server.fail_delete_key("plain", "delete/refused", "AccessDenied", "Access Denied");

        const auto result = cvn::test::run_boto3_check(server.endpoint(), server.key_id(), server.secret(),
                                                       server.ca_file(), {"operations"});
        QVERIFY2(result.exit_code == 0, qPrintable(result.output));

        const auto log = server.requests();
        QVERIFY(log.size() > 50);
        // rfind with position 0 tests for a prefix. Comparing with the log's size means that not
        // one request may lack a signature header.
        QCOMPARE(count(log, [](const LoggedRequest& r) { return r.header("authorization").rfind("AWS4-HMAC-SHA256 ", 0) == 0; }),
                 static_cast<int>(log.size()));
        QCOMPARE(count(log, [](const LoggedRequest& r) { return r.status == 403; }), 0);
        // The exact counts here mirror the requests that the "operations" check makes, so adding
        // or removing one there means adjusting them.
        QCOMPARE(count(log, [](const LoggedRequest& r) { return r.status == 412; }), 6);
        QCOMPARE(count(log, [](const LoggedRequest& r) { return r.status == 501; }), 1);
        QVERIFY(count(log, [](const LoggedRequest& r) { return r.status == 206; }) >= 2);
        QVERIFY(count(log, [](const LoggedRequest& r) {
            return r.method == "POST" && r.has_query_param("delete") && r.has_header("content-md5");
        }) >= 2);
        QCOMPARE(count(log, [](const LoggedRequest& r) {
            return r.method == "PUT" && r.has_query_param("partNumber") && r.has_header("x-amz-copy-source-range");
        }), 1);
        QVERIFY(count(log, [](const LoggedRequest& r) { return r.has_query_param("versions"); }) >= 4);

        QVERIFY(server.unfinished_uploads().empty());
        const auto multipart = server.object("plain", "mp/target");
        QVERIFY(multipart);
        // 10485765 bytes, which is what two parts of 5 MiB and a third of 5 bytes add up to.
        QCOMPARE(multipart->data.size(), std::size_t(10 * 1024 * 1024 + 5));
        // Compares the last three characters, the part count and closing quote. The size test
        // comes first because the subtraction would wrap on a shorter ETag.
        QVERIFY(multipart->etag.size() > 3 && multipart->etag.compare(multipart->etag.size() - 3, 3, "-3\"") == 0);
        QVERIFY(server.object("plain", "delete/refused"));
        QVERIFY(!server.object("plain", "delete/a"));
        const auto versions = server.versions("b2like", "b2/file");
        QCOMPARE(versions.size(), std::size_t(2));
        // The delete left the file's data version in place and put a marker at the front, hence
        // two entries.
        QVERIFY(versions.front().delete_marker);
        QVERIFY(!server.object("b2like", "b2/new"));
        QCOMPARE(server.ca_file().empty(), !https);
    }

    void wrong_secret_gets_signature_does_not_match()
    {
        S3TestServer server;
        // The script gets the right secret along with the "wrong-secret" check name; an exit code
        // of 0 means the refusal was what it expected.
        const auto result = cvn::test::run_boto3_check(server.endpoint(), server.key_id(), server.secret(), {},
                                                       {"wrong-secret"});
        QVERIFY2(result.exit_code == 0, qPrintable(result.output));
        const auto log = server.requests();
        // Exactly one request: the client must not retry after a 403.
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(log.front().status, 403);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
CVN_TEST_MAIN(TestS3TestServerBoto3)
#include "tst_s3_test_server_boto3.moc"
