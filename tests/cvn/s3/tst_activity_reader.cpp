// An upload body that counts what the client reads of it: a request sent
// again counts its body again, which is why callers cap the count.
#include "cvn/s3/activity_reader.h"

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_fixture.h"
#include "support/fixtures/test_main.h"

using cvn::test::S3TestServer;

// Sends PutObject bodies through an ActivityReader wrapped round a BytesBody and checks its
// callback two ways: the sum of the bytes it reports, and what an exception thrown inside it does
// to the request. The counting test runs once for each row of its data function, and both tests
// start a server of their own, so injected failures do not carry over.
class TestActivityReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_body_sent_again_counts_again_data()
    {
        QTest::addColumn<bool>("create_only");
        QTest::addColumn<int>("failures");
        QTest::newRow("answered at once") << false << 0;
        QTest::newRow("a PUT answered 500 once") << false << 1;
        QTest::newRow("a create-only PUT answered 500 once") << true << 1;
    }

    void a_body_sent_again_counts_again()
    {
        QFETCH(bool, create_only);
        QFETCH(int, failures);
        S3TestServer server;
        server.create_bucket("shelf");
        if (failures > 0)
            server.fail({.count = failures, .method = "PUT"}, 500, "InternalError");
        const std::string data = cvn::test::text(cvn::test::pattern(300 * 1024));
        std::uint64_t counted = 0;
        cvn::s3::PutObjectArgs args{"shelf", "a.bin",
                                    std::make_shared<cvn::s3::ActivityReader>(
                                        std::make_shared<cvn::s3::BytesBody>(data), [&](std::uint64_t bytes) {
                                            counted += bytes;
                                        })};
        args.if_none_match_any = create_only;
        cvn::test::client_for(server)->put_object(args);

        // The 300 KiB body is 307200 bytes, so one failed try followed by a good one must count
        // 614400: the body is read from its start again, and the count is not reset between tries.
        QCOMPARE(counted, std::uint64_t(data.size()) * std::uint64_t(failures + 1));
        QCOMPARE(server.object("shelf", "a.bin")->data, data);
    }

    void what_the_callback_throws_abandons_the_request()
    {
        S3TestServer server;
        server.create_bucket("shelf");
        cvn::s3::PutObjectArgs args{"shelf", "a.bin",
                                    std::make_shared<cvn::s3::ActivityReader>(
                                        std::make_shared<cvn::s3::BytesBody>(std::string(256 * 1024, 'x')),
                                        [](std::uint64_t) { throw std::runtime_error("stop"); })};
        // The exception has to reach the caller with its own type, not as a transport or service
        // error, and the broken-off body must not be stored.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, cvn::test::client_for(server)->put_object(args));
        QVERIFY(!server.object("shelf", "a.bin"));
    }
};

CVN_TEST_MAIN(TestActivityReader)
#include "tst_activity_reader.moc"
