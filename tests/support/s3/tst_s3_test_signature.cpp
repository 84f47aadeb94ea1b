// The S3 test server's own SigV4 check against the published AWS example (GET
// /test.txt with a range), so that it is right independently of our client's signer.
#include "support/fixtures/test_main.h"
#include "support/s3/s3_test_signature.h"

using namespace cvn::test::s3;

namespace {

const SigningKey AWS_EXAMPLE_KEY{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};
const std::string EMPTY_HASH = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string EXAMPLE_SIGNATURE = "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41";

SignedRequest example_request(const std::string& signature)
{
    return {"GET", "/test.txt", "",
            {{"authorization", "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
                               "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,Signature=" + signature},
             {"host", "examplebucket.s3.amazonaws.com"},
             {"range", "bytes=0-9"},
             {"x-amz-content-sha256", EMPTY_HASH},
             {"x-amz-date", "20130524T000000Z"}}};
}

Clock::time_point example_time()
{
    Clock::time_point time;
    parse_amz_date("20130524T000000Z", time);
    return time;
}

}  // namespace

class TestS3TestSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void computes_the_published_example()
    {
        const std::string canonical = canonical_request(example_request({}), {"host", "range", "x-amz-content-sha256", "x-amz-date"}, EMPTY_HASH);
        QCOMPARE(canonical, std::string("GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
                                        "x-amz-content-sha256:" + EMPTY_HASH + "\nx-amz-date:20130524T000000Z\n\n"
                                        "host;range;x-amz-content-sha256;x-amz-date\n" + EMPTY_HASH));
        const std::string to_sign =
            string_to_sign("20130524T000000Z", "20130524/us-east-1/s3/aws4_request", canonical);
        QCOMPARE(to_sign, std::string("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                                      "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972"));
        QCOMPARE(signature(AWS_EXAMPLE_KEY.secret, "20130524", "us-east-1", "s3", to_sign), EXAMPLE_SIGNATURE);
    }

    void accepts_the_published_example()
    {
        try {
            verify_signature(example_request(EXAMPLE_SIGNATURE), AWS_EXAMPLE_KEY, example_time());
        } catch (const S3Error& error) {
            QFAIL(error.what());
        }
    }

    void refuses_a_changed_request_data()
    {
        QTest::addColumn<std::string>("header");
        QTest::addColumn<std::string>("value");
        QTest::addColumn<std::string>("code");
        QTest::newRow("another range") << std::string("range") << std::string("bytes=0-10") << std::string("SignatureDoesNotMatch");
        QTest::newRow("another host") << std::string("host") << std::string("other.example") << std::string("SignatureDoesNotMatch");
        QTest::newRow("an unsigned amz header") << std::string("x-amz-meta-extra") << std::string("1") << std::string("AccessDenied");
        QTest::newRow("another key id") << std::string("authorization")
                                        << std::string("AWS4-HMAC-SHA256 Credential=AKIDOTHER/20130524/us-east-1/s3/aws4_request,"
                                                       "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,Signature=" + EXAMPLE_SIGNATURE)
                                        << std::string("InvalidAccessKeyId");
        QTest::newRow("no authorization") << std::string("authorization") << std::string() << std::string("AccessDenied");
    }

    void refuses_a_changed_request()
    {
        QFETCH(std::string, header);
        QFETCH(std::string, value);
        QFETCH(std::string, code);
        SignedRequest request = example_request(EXAMPLE_SIGNATURE);
        bool replaced = false;
        for (auto& [name, current] : request.headers) {
            if (name == header) {
                current = value;
                replaced = true;
            }
        }
        if (!replaced)
            request.headers.emplace_back(header, value);
        try {
            verify_signature(request, AWS_EXAMPLE_KEY, example_time());
            QFAIL("the changed request was accepted");
        } catch (const S3Error& error) {
            QCOMPARE(error.code, code);
            QVERIFY(error.status == 403);
        }
    }

    void refuses_a_request_signed_long_ago()
    {
        try {
            verify_signature(example_request(EXAMPLE_SIGNATURE), AWS_EXAMPLE_KEY, example_time() + std::chrono::minutes(16));
            QFAIL("a stale signature was accepted");
        } catch (const S3Error& error) {
            QCOMPARE(error.code, std::string("RequestTimeTooSkewed"));
        }
    }
};

CVN_TEST_MAIN(TestS3TestSignature)
#include "tst_s3_test_signature.moc"
