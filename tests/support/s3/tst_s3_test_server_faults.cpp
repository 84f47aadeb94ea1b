// The S3 test server's fault hooks and the checks boto3 cannot reach: each fault hits
// the request its selector names, and only that one.
#include "support/fixtures/test_main.h"
#include "support/s3/s3_signed_request.h"
#include "support/s3/s3_test_crypto.h"
#include "support/s3/s3_test_server.h"

#include <QElapsedTimer>

#include <curl/curl.h>

using cvn::test::BucketMode;
using cvn::test::RequestSelector;
using cvn::test::S3TestServer;
using cvn::test::signed_request;

namespace {

const std::string OBJECT(1000, 'o');

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

class TestS3TestServerFaults : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<S3TestServer> server_;

    S3TestServer& server() { return *server_; }

private Q_SLOTS:
    void init()
    {
        server_ = std::make_unique<S3TestServer>();
        server().create_bucket("bucket", BucketMode::versioned);
        server().put_object("bucket", "file", OBJECT);
    }

    void cleanup() { server_.reset(); }

    void fail_hits_the_selected_requests_only()
    {
        server().fail(RequestSelector{2, 2, "GET", "", "file"}, 503, "SlowDown", "Reduce your request rate.");
        QCOMPARE(signed_request(server(), "HEAD", "/bucket/file").status, 200L);
        QCOMPARE(signed_request(server(), "GET", "/bucket/file").status, 200L);
        const auto failed = signed_request(server(), "GET", "/bucket/file");
        QCOMPARE(failed.status, 503L);
        QVERIFY2(contains(failed.body, "<Code>SlowDown</Code>"), failed.body.c_str());
        QCOMPARE(signed_request(server(), "GET", "/bucket/file").status, 503L);
        const auto after = signed_request(server(), "GET", "/bucket/file");
        QCOMPARE(after.status, 200L);
        QCOMPARE(after.body, OBJECT);
    }

    void dropped_get_sends_part_of_the_body()
    {
        server().drop_connection({.method = "GET"});
        const auto answer = signed_request(server(), "GET", "/bucket/file");
        QCOMPARE(answer.curl_code, int(CURLE_PARTIAL_FILE));
        QCOMPARE(answer.status, 200L);
        QVERIFY(!answer.body.empty() && answer.body.size() < OBJECT.size());
        QCOMPARE(signed_request(server(), "GET", "/bucket/file").body, OBJECT);
    }

    void dropped_get_stops_at_the_given_offset()
    {
        server().drop_connection({.method = "GET"}, 3);
        const auto answer = signed_request(server(), "GET", "/bucket/file");
        QCOMPARE(answer.curl_code, int(CURLE_PARTIAL_FILE));
        QCOMPARE(answer.body, OBJECT.substr(0, 3));
    }

    void dropped_conditional_put_is_applied_but_unanswered()
    {
        const std::string etag = server().object("bucket", "file")->etag;
        server().drop_connection({.method = "PUT"});
        const auto answer = signed_request(server(), "PUT", "/bucket/file", {{"If-Match", etag}}, "replacement");
        QCOMPARE(answer.curl_code, int(CURLE_GOT_NOTHING));
        QCOMPARE(answer.status, 0L);
        QCOMPARE(server().object("bucket", "file")->data, std::string("replacement"));
        QCOMPARE(server().versions("bucket", "file").size(), std::size_t(2));
        QCOMPARE(server().requests().back().status, 0);
    }

    void cut_put_is_neither_applied_nor_answered()
    {
        server().cut_request({.method = "PUT"});
        const auto answer = signed_request(server(), "PUT", "/bucket/file", {}, "replacement");
        QCOMPARE(answer.curl_code, int(CURLE_GOT_NOTHING));
        QCOMPARE(server().object("bucket", "file")->data, OBJECT);
        QCOMPARE(server().versions("bucket", "file").size(), std::size_t(1));
    }

    void copy_answered_200_with_error_changes_nothing()
    {
        server().answer_error_in_200({.method = "PUT"});
        const auto answer = signed_request(server(), "PUT", "/bucket/copy", {{"x-amz-copy-source", "/bucket/file"}});
        QCOMPARE(answer.status, 200L);
        QVERIFY2(contains(answer.body, "<Error><Code>InternalError</Code>"), answer.body.c_str());
        QVERIFY(!server().object("bucket", "copy"));
        QCOMPARE(signed_request(server(), "PUT", "/bucket/copy", {{"x-amz-copy-source", "/bucket/file"}}).status, 200L);
        QCOMPARE(server().object("bucket", "copy")->data, OBJECT);
    }

    void answer_in_place_of_a_put_changes_nothing()
    {
        server().answer_with({.method = "PUT"}, [](const std::string& query) { return "<Odd>" + query + "</Odd>"; });
        const auto answer = signed_request(server(), "PUT", "/bucket/other?partNumber=1");
        QCOMPARE(answer.status, 200L);
        QCOMPARE(answer.body, std::string("<Odd>partNumber=1</Odd>"));
        QVERIFY(!server().object("bucket", "other"));
    }

    void hook_changes_the_object_between_two_requests()
    {
        server().before({.nth = 2, .method = "GET"}, [this] { server().put_object("bucket", "file", "changed"); });
        const std::string etag = server().object("bucket", "file")->etag;
        QCOMPARE(signed_request(server(), "GET", "/bucket/file", {{"If-Match", etag}, {"Range", "bytes=0-9"}}).status, 206L);
        const auto second = signed_request(server(), "GET", "/bucket/file", {{"If-Match", etag}, {"Range", "bytes=10-19"}});
        QCOMPARE(second.status, 412L);
        QVERIFY(contains(second.body, "<Code>PreconditionFailed</Code>"));
    }

    void delay_and_stall_slow_the_answer()
    {
        constexpr auto PAUSE = std::chrono::milliseconds(300);
        server().delay({.method = "HEAD"}, PAUSE);
        server().stall_body({.method = "GET"}, 10, PAUSE);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(signed_request(server(), "HEAD", "/bucket/file").status, 200L);
        QVERIFY(timer.elapsed() >= PAUSE.count());
        timer.restart();
        const auto stalled = signed_request(server(), "GET", "/bucket/file");
        QVERIFY(timer.elapsed() >= PAUSE.count());
        QCOMPARE(stalled.body, OBJECT);
        QCOMPARE(signed_request(server(), "GET", "/bucket/file").body, OBJECT);
        // Each fault hit its one request and no other.
        const auto log = server().requests();
        QCOMPARE(log.size(), std::size_t(3));
        QCOMPARE(log[0].delayed, PAUSE);
        QCOMPARE(log[0].stalled, std::chrono::milliseconds(0));
        QCOMPARE(log[1].delayed, std::chrono::milliseconds(0));
        QCOMPARE(log[1].stalled, PAUSE);
        QCOMPARE(log[2].delayed, std::chrono::milliseconds(0));
        QCOMPARE(log[2].stalled, std::chrono::milliseconds(0));
    }

    void page_size_caps_every_listing()
    {
        for (const char* key : {"a", "b", "c", "d"})
            server().put_object("bucket", key, "x");
        server().set_page_size(2);
        const auto page = signed_request(server(), "GET", "/bucket?list-type=2&max-keys=1000");
        QVERIFY2(contains(page.body, "<KeyCount>2</KeyCount>") && contains(page.body, "<IsTruncated>true</IsTruncated>")
                     && contains(page.body, "<MaxKeys>1000</MaxKeys>"),
                 page.body.c_str());
        const auto versions = signed_request(server(), "GET", "/bucket?versions=");
        QVERIFY2(contains(versions.body, "<NextKeyMarker>b</NextKeyMarker>"), versions.body.c_str());
    }

    void request_checks_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("DeleteObjects without Content-MD5")
            << "POST" << "/bucket?delete=" << "x-amz-meta-unused" << "1" << 400L << "InvalidRequest";
        QTest::newRow("a wrong Content-MD5 on a put")
            << "PUT" << "/bucket/new" << "Content-MD5" << "AAAAAAAAAAAAAAAAAAAAAA==" << 400L << "BadDigest";
        QTest::newRow("a missing bucket") << "GET" << "/absent/file" << "" << "" << 404L << "NoSuchBucket";
        QTest::newRow("a create-only put over an object") << "PUT" << "/bucket/file" << "If-None-Match" << "*" << 412L
                                                         << "PreconditionFailed";
        QTest::newRow("a versioned get of a delete marker's neighbour")
            << "GET" << "/bucket/file?versionId=v0.missing" << "" << "" << 404L << "NoSuchVersion";
    }

    void request_checks()
    {
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, header);
        QFETCH(QString, value);
        QFETCH(long, status);
        QFETCH(QString, code);
        cvn::test::s3::Fields headers;
        if (!header.isEmpty())
            headers.emplace_back(header.toStdString(), value.toStdString());
        const std::string body = method == "POST" ? "<Delete><Object><Key>file</Key></Object></Delete>" : "data";
        const auto answer = signed_request(server(), method.toStdString(), target.toStdString(), headers,
                                           method == "GET" ? std::string() : body);
        QCOMPARE(answer.status, status);
        QVERIFY2(contains(answer.body, "<Code>" + code.toStdString() + "</Code>"), answer.body.c_str());
        QCOMPARE(server().object("bucket", "file")->data, OBJECT);
    }

    void a_b2_bucket_refuses_write_conditions_only_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("header");
        QTest::addColumn<long>("status");
        QTest::newRow("If-Match on a put") << "PUT" << "/b2like/file" << "If-Match" << 501L;
        QTest::newRow("If-Match on a delete") << "DELETE" << "/b2like/file" << "If-Match" << 501L;
        QTest::newRow("If-Match on a completion") << "POST" << "/b2like/file?uploadId=u1" << "If-Match" << 501L;
        QTest::newRow("If-None-Match on a put") << "PUT" << "/b2like/new" << "If-None-Match" << 501L;
        QTest::newRow("If-Match on a read") << "GET" << "/b2like/file" << "If-Match" << 200L;
        QTest::newRow("a copy-source condition") << "PUT" << "/b2like/copy" << "x-amz-copy-source-if-match" << 200L;
    }

    void a_b2_bucket_refuses_write_conditions_only()
    {
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, header);
        QFETCH(long, status);
        server().create_bucket("b2like", BucketMode::b2_like);
        const std::string etag = server().put_object("b2like", "file", OBJECT).etag;
        cvn::test::s3::Fields headers{{header.toStdString(), header == u"If-None-Match" ? "*" : etag}};
        if (header.startsWith(u"x-amz-copy-source"))
            headers.emplace_back("x-amz-copy-source", "/b2like/file");
        const auto answer = signed_request(server(), method.toStdString(), target.toStdString(), headers,
                                           method == "PUT" && !header.startsWith(u"x-amz") ? "data" : "");
        QCOMPARE(answer.status, status);
        QCOMPARE(server().object("b2like", "file")->data, OBJECT);
    }

    void an_r2_bucket_guards_a_copy_only_by_its_own_header_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<long>("status");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("the standard header is ignored") << "If-None-Match" << 200L << QByteArray::fromStdString(OBJECT);
        QTest::newRow("R2's header refuses") << "cf-copy-destination-if-none-match" << 412L << QByteArray("there");
    }

    void an_r2_bucket_guards_a_copy_only_by_its_own_header()
    {
        QFETCH(QString, header);
        QFETCH(long, status);
        QFETCH(QByteArray, kept);
        server().create_bucket("r2like", BucketMode::r2_like);
        server().put_object("r2like", "file", OBJECT);
        server().put_object("r2like", "copy", "there");
        const auto answer = signed_request(server(), "PUT", "/r2like/copy",
                                           {{header.toStdString(), "*"}, {"x-amz-copy-source", "/r2like/file"}});
        QCOMPARE(answer.status, status);
        QCOMPARE(server().object("r2like", "copy")->data, kept.toStdString());
        QVERIFY(!contains(signed_request(server(), "PUT", "/r2like/new", {}, "data").headers, "x-amz-version-id"));
    }

    void a_stripped_header_is_left_out_of_that_answer_only()
    {
        server().strip_header({.method = "HEAD", .key = "file"}, "X-Amz-Version-Id");
        QVERIFY(!contains(signed_request(server(), "HEAD", "/bucket/file").headers, "x-amz-version-id"));
        QVERIFY(contains(signed_request(server(), "HEAD", "/bucket/file").headers, "x-amz-version-id"));
    }

    void a_stripped_element_is_left_out_of_that_answer_only()
    {
        server().strip_element({.method = "POST", .query_param = "uploads"}, "UploadId");
        const auto first = signed_request(server(), "POST", "/bucket/big?uploads");
        QCOMPARE(first.status, 200L);
        QVERIFY(first.body.find("<Key>big</Key>") != std::string::npos);
        QVERIFY(first.body.find("UploadId") == std::string::npos);
        // The upload was opened all the same, as a service that only lost the field.
        QCOMPARE(server().unfinished_uploads().size(), std::size_t(1));
        QVERIFY(signed_request(server(), "POST", "/bucket/big?uploads").body.find("<UploadId>") != std::string::npos);
    }

    void https_serves_with_the_test_ca()
    {
        cvn::test::S3TestServerOptions options;
        options.https = true;
        S3TestServer secure(options);
        secure.create_bucket("bucket");
        QVERIFY(secure.endpoint().rfind("https://localhost:", 0) == 0);
        const auto answer = signed_request(secure, "GET", "/bucket?list-type=2");
        QCOMPARE(answer.curl_code, 0);
        QCOMPARE(answer.status, 200L);
    }
};

CVN_TEST_MAIN(TestS3TestServerFaults)
#include "tst_s3_test_server_faults.moc"
