// SigV4 against the example that S3's documentation publishes, and the
// encodings that every request's path and query rely on.
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_signer.h"

#include <QDateTime>
#include <QTimeZone>

using namespace cvn::s3;

class TestS3Signer : public QObject {
    Q_OBJECT

    static SigningRequest documented_get()
    {
        return {"GET",
                "/test.txt",
                {},
                {{"Host", "examplebucket.s3.amazonaws.com"},
                 {"Range", "bytes=0-9"},
                 {"x-amz-content-sha256", std::string(EMPTY_PAYLOAD_SHA256)},
                 {"x-amz-date", "20130524T000000Z"}},
                std::string(EMPTY_PAYLOAD_SHA256)};
    }

    static SigningTime documented_time()
    {
        const QDateTime when(QDate(2013, 5, 24), QTime(0, 0), QTimeZone::utc());
        return signing_time(std::chrono::system_clock::time_point(std::chrono::seconds(when.toSecsSinceEpoch())));
    }

private Q_SLOTS:
    void signing_time_is_utc_in_both_forms()
    {
        const SigningTime time = documented_time();
        QCOMPARE(time.amz_date, std::string("20130524T000000Z"));
        QCOMPARE(time.date, std::string("20130524"));
    }

    void documented_get_object_example()
    {
        const SigningRequest request = documented_get();
        const SigningTime time = documented_time();
        QCOMPARE(canonical_request(request),
                 std::string("GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
                             "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
                             "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
                             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        const std::string scope = credential_scope(time, "us-east-1");
        QCOMPARE(scope, std::string("20130524/us-east-1/s3/aws4_request"));
        QCOMPARE(string_to_sign(time, scope, canonical_request(request)),
                 std::string("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                             "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972"));

        const Credentials credentials{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", {}};
        QCOMPARE(authorization_header(request, credentials, "us-east-1", time),
                 std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                             "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
                             "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"));
    }

    void header_values_are_trimmed_and_folded()
    {
        SigningRequest request = documented_get();
        request.headers[1].second = "  bytes=0-9 ";
        request.headers.emplace_back("X-Amz-Meta-Note", "two   words");
        const std::string canonical = canonical_request(request);
        QVERIFY2(canonical.find("range:bytes=0-9\n") != std::string::npos, canonical.c_str());
        QVERIFY2(canonical.find("x-amz-meta-note:two words\n") != std::string::npos, canonical.c_str());
    }

    void object_keys_are_encoded_once_per_segment_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "docs/a.txt" << "/bucket/docs/a.txt";
        QTest::newRow("space") << "my file.txt" << "/bucket/my%20file.txt";
        QTest::newRow("plus") << "a+b" << "/bucket/a%2Bb";
        QTest::newRow("percent, not decoded again") << "100%25" << "/bucket/100%2525";
        QTest::newRow("tilde stays") << "~/notes" << "/bucket/~/notes";
        QTest::newRow("unicode as UTF-8") << "caf\u00e9/\u65e5\u672c" << "/bucket/caf%C3%A9/%E6%97%A5%E6%9C%AC";
        QTest::newRow("reserved characters") << "a?b#c&d=e" << "/bucket/a%3Fb%23c%26d%3De";
        QTest::newRow("empty segments kept") << "a//b/" << "/bucket/a//b/";
    }

    void object_keys_are_encoded_once_per_segment()
    {
        QFETCH(QString, key);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(object_path("bucket", key.toStdString())), path);
    }

    void canonical_query_sorts_and_always_has_equals()
    {
        QCOMPARE(canonical_query({{"uploads", ""}}), std::string("uploads="));
        QCOMPARE(canonical_query({{"prefix", "a b/c"}, {"list-type", "2"}, {"delete", ""}}),
                 std::string("delete=&list-type=2&prefix=a%20b%2Fc"));
        QCOMPARE(canonical_query({{"versionId", "x+y=z"}}), std::string("versionId=x%2By%3Dz"));
    }
};

CVN_TEST_MAIN(TestS3Signer)
#include "tst_s3_signer.moc"
