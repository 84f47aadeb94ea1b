// The pure parts of the S3 client: how transfers are cut into parts, how a
// lost answer to a conditional write is settled, how answers are read, and
// what is scrubbed from outside texts.
#include "support/fixtures/test_main.h"

#include "cvn/s3/private/s3_lost_write.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_transfers.h"
#include "cvn/s3/s3_xml.h"

#include <QTimeZone>

using namespace cvn::s3;

Q_DECLARE_METATYPE(cvn::s3::LostWrite)

namespace {

constexpr std::uint64_t GIB = 1024 * MiB;

std::optional<ObjectInfo> object_with(const char* etag)
{
    ObjectInfo info;
    info.etag = etag;
    return info;
}

}  // namespace

class TestS3Plans : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parts_cover_the_object_without_gaps_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("part_size");
        QTest::addColumn<int>("parts");
        QTest::addColumn<quint64>("last_length");
        QTest::newRow("empty") << quint64(0) << quint64(8 * MiB) << 0 << quint64(0);
        QTest::newRow("one byte") << quint64(1) << quint64(8 * MiB) << 1 << quint64(1);
        QTest::newRow("exactly one part") << quint64(8 * MiB) << quint64(8 * MiB) << 1 << quint64(8 * MiB);
        QTest::newRow("one byte over") << quint64(8 * MiB + 1) << quint64(8 * MiB) << 2 << quint64(1);
        QTest::newRow("40 MiB") << quint64(40 * MiB) << quint64(8 * MiB) << 5 << quint64(8 * MiB);
        QTest::newRow("5 GiB + 1 in 32 MiB parts") << quint64(5 * GIB + 1) << quint64(32 * MiB) << 161 << quint64(1);
        // 10000 parts of 8 MiB hold about 78 GiB; 200 GiB gets whole MiB parts of 21 MiB.
        QTest::newRow("200 GiB grows its parts") << quint64(200 * GIB) << quint64(8 * MiB) << 9753 << quint64(8 * MiB);
    }

    void parts_cover_the_object_without_gaps()
    {
        QFETCH(quint64, size);
        QFETCH(quint64, part_size);
        QFETCH(int, parts);
        QFETCH(quint64, last_length);
        const std::vector<ByteRange> plan = plan_parts(size, part_size);
        QCOMPARE(int(plan.size()), parts);
        QVERIFY(plan.size() <= std::size_t(MAX_PART_NUMBER));
        std::uint64_t next = 0;
        for (const ByteRange& range : plan) {
            QCOMPARE(range.first, next);
            QVERIFY(range.last >= range.first);
            next = range.last + 1;
        }
        QCOMPARE(next, size);
        if (!plan.empty())
            QCOMPARE(plan.back().length(), last_length);
    }

    void a_lost_conditional_put_is_judged_by_the_object_now_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("if_match");
        QTest::addColumn<LostWrite>("verdict");
        const QString none = "(absent)";
        QTest::newRow("create-only, nothing there: send again") << none << "" << LostWrite::not_applied;
        QTest::newRow("create-only, ours there: done") << "\"ours\"" << "" << LostWrite::applied;
        QTest::newRow("create-only, another there: conflict") << "\"theirs\"" << "" << LostWrite::conflict;
        QTest::newRow("replace, old one still there: send again") << "\"old\"" << "\"old\"" << LostWrite::not_applied;
        QTest::newRow("replace, ours there: done") << "\"ours\"" << "\"old\"" << LostWrite::applied;
        QTest::newRow("replace, another there: conflict") << "\"theirs\"" << "\"old\"" << LostWrite::conflict;
        QTest::newRow("replace, object gone: conflict") << none << "\"old\"" << LostWrite::conflict;
        QTest::newRow("ETags compare without quotes and case") << "OURS" << "" << LostWrite::applied;
    }

    void a_lost_conditional_put_is_judged_by_the_object_now()
    {
        QFETCH(QString, now);
        QFETCH(QString, if_match);
        QFETCH(LostWrite, verdict);
        const auto current = now == "(absent)" ? std::nullopt : object_with(qPrintable(now));
        QCOMPARE(judge_lost_put(current, "\"ours\"", if_match.toStdString()), verdict);
    }

    void a_lost_conditional_delete_is_judged_by_the_object_now()
    {
        QCOMPARE(judge_lost_delete(std::nullopt, "\"old\""), LostWrite::applied);
        QCOMPARE(judge_lost_delete(object_with("\"old\""), "\"old\""), LostWrite::not_applied);
        QCOMPARE(judge_lost_delete(object_with("\"new\""), "\"old\""), LostWrite::conflict);
    }

    void the_multipart_etag_is_the_md5_of_the_part_md5s()
    {
        // Two parts "a" and "b": MD5 of the 16-byte digests of each, then "-2".
        const std::vector<CompletedPart> parts = {{1, "\"0cc175b9c0f1b6a831c399e269772661\""},
                                                  {2, "\"92eb5ffee6ae2fec3ad71c777531578f\""}};
        const QByteArray digests = QByteArray::fromHex("0cc175b9c0f1b6a831c399e269772661"
                                                       "92eb5ffee6ae2fec3ad71c777531578f");
        const std::string expected =
            "\"" + QCryptographicHash::hash(digests, QCryptographicHash::Md5).toHex().toStdString() + "-2\"";
        QCOMPARE(multipart_etag(parts), expected);
        QCOMPARE(multipart_etag({{1, "\"not-an-md5\""}}), std::string());
    }

    void listing_keys_are_decoded_only_when_the_answer_says_so()
    {
        const std::string encoded =
            "<ListBucketResult><EncodingType>url</EncodingType><IsTruncated>true</IsTruncated>"
            "<NextContinuationToken>t+1</NextContinuationToken>"
            "<Contents><Key>a+b%2Bc%25d</Key><Size>3</Size><ETag>\"e\"</ETag>"
            "<LastModified>2024-01-02T03:04:05.000Z</LastModified></Contents>"
            "<CommonPrefixes><Prefix>dir%20x/</Prefix></CommonPrefixes></ListBucketResult>";
        const ListObjectsV2Page page = parse_list_objects_v2(encoded);
        QCOMPARE(page.objects.at(0).key, std::string("a b+c%d"));
        QCOMPARE(page.objects.at(0).size, std::uint64_t(3));
        QCOMPARE(page.objects.at(0).last_modified, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
        QCOMPARE(page.common_prefixes.at(0), std::string("dir x/"));
        QCOMPARE(page.next_continuation_token, std::string("t+1"));
        QVERIFY(page.is_truncated);

        const ListObjectsV2Page plain = parse_list_objects_v2(
            "<ListBucketResult><Contents><Key>a+b%2Bc</Key></Contents></ListBucketResult>");
        QCOMPARE(plain.objects.at(0).key, std::string("a+b%2Bc"));
    }

    void a_listing_size_that_is_no_byte_count_is_refused_data()
    {
        QTest::addColumn<QString>("size");
        QTest::newRow("negative") << "-5";
        QTest::newRow("past 2^63") << "9223372036854775808";
        QTest::newRow("twenty digits") << "99999999999999999999";
        QTest::newRow("a word") << "big";
        QTest::newRow("a sign") << "+7";
    }

    void a_listing_size_that_is_no_byte_count_is_refused()
    {
        QFETCH(QString, size);
        const std::string listing = "<ListBucketResult><Contents><Key>a</Key><Size>" + size.toStdString()
            + "</Size></Contents></ListBucketResult>";
        QVERIFY_THROWS_EXCEPTION(cvn::s3::ServiceError, parse_list_objects_v2(listing));
        QCOMPARE(parse_size("9223372036854775807"), std::uint64_t(9223372036854775807));
    }

    void only_an_error_document_reads_as_an_error()
    {
        const auto error = parse_error("<?xml version=\"1.0\"?>\n<Error><Code>InternalError</Code>"
                                       "<Message>Try again.</Message><RequestId>R1</RequestId></Error>");
        QVERIFY(error);
        QCOMPARE(error->code, std::string("InternalError"));
        QCOMPARE(error->request_id, std::string("R1"));
        QVERIFY(!parse_error("<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>"));
        // A key named "<Error" inside a result is not an error document.
        QVERIFY(!parse_error("<CopyObjectResult><ETag>&lt;Error</ETag></CopyObjectResult>"));
    }

    void http_dates_are_read_in_utc()
    {
        QCOMPARE(parse_http_time("Wed, 21 Oct 2015 07:28:00 GMT"),
                 QDateTime(QDate(2015, 10, 21), QTime(7, 28), QTimeZone::utc()));
        QVERIFY(!parse_http_time("yesterday").isValid());
    }

    void outside_texts_lose_credentials()
    {
        const std::string text = redact(
            "Authorization: AWS4-HMAC-SHA256 Credential=KEY/2024/us-east-1/s3/aws4_request, "
            "SignedHeaders=host, Signature=abc123\nkey my-secret and X-Amz-Signature=ff00&x-amz-security-token=tok",
            {"my-secret"});
        for (const char* leak : {"Authorization", "Signature=", "my-secret", "Credential=", "abc123", "tok"})
            QVERIFY2(text.find(leak) == std::string::npos, text.c_str());
    }

    void back_off_is_full_jitter_below_its_cap()
    {
        for (int retry = 1; retry <= 12; ++retry) {
            for (int i = 0; i < 50; ++i) {
                const auto delay = full_jitter_delay(retry);
                QVERIFY(delay.count() >= 0);
                QVERIFY(delay <= RETRY_DELAY_CAP);
                QVERIFY(delay <= std::chrono::milliseconds(500) * (1 << std::min(retry - 1, 10)));
            }
        }
    }
};

CVN_TEST_MAIN(TestS3Plans)
#include "tst_s3_plans.moc"
