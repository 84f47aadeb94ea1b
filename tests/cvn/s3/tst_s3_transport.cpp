// The connection side of the S3 client: unreachable services, TLS trust, proxies
// from the environment, the idle limit, and cancels during retries.
#include "support/fixtures/test_main.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>


using namespace cvn::s3;
using cvn::test::pick;
using cvn::test::S3TestServer;
using cvn::test::S3TestServerOptions;

namespace {

// A loopback port that was just free and has nothing listening now.
int closed_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Sets an environment variable for one scope.
struct ScopedVariable {
    QByteArray name;
    ScopedVariable(const char* variable, const QByteArray& value) : name(variable) { qputenv(variable, value); }
    ~ScopedVariable() { qunsetenv(name.constData()); }
};

S3TestServerOptions with_tls()
{
    S3TestServerOptions options;
    options.https = true;
    return options;
}

}  // namespace

class TestS3Transport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_closed_port_is_a_connection_error_after_every_attempt()
    {
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(closed_port());
        const auto client = S3Client::create(
            cvn::test::quick_retries(S3ClientSettings::built_in_account(endpoint, "key", "secret-value")));
        try {
            client->list_buckets();
            QFAIL("a closed port answered");
        } catch (const TransportError& error) {
            QCOMPARE(error.kind(), TransportErrorKind::connect);
            QVERIFY(is_connection_error(error));
            QVERIFY(std::string(error.what()).find("secret-value") == std::string::npos);
        }
    }

    void https_with_the_test_ca_works_and_without_it_fails_verification()
    {
        S3TestServer server(with_tls());
        server.create_bucket("secure");
        QVERIFY(server.endpoint().rfind("https://", 0) == 0);
        QCOMPARE(cvn::test::client_for(server)->list_buckets().buckets.size(), std::size_t(1));

        auto untrusted = cvn::test::settings_for(server);
        untrusted.ca_file.clear();
        try {
            S3Client::create(untrusted)->list_buckets();
            QFAIL("a server signed by an unknown CA was trusted");
        } catch (const TransportError& error) {
            QCOMPARE(error.kind(), TransportErrorKind::tls);
            QVERIFY(!error.is_retryable());
        }
        QCOMPARE(server.request_count(), 1);
    }

    void aws_ca_bundle_stands_in_for_a_ca_file()
    {
        S3TestServer server(with_tls());
        server.create_bucket("secure");
        auto settings = cvn::test::settings_for(server);
        settings.ca_file.clear();
        const ScopedVariable bundle("AWS_CA_BUNDLE", QByteArray::fromStdString(server.ca_file()));
        QCOMPARE(S3Client::create(settings)->list_buckets().buckets.size(), std::size_t(1));
    }

    void proxies_never_carry_loopback_requests_data()
    {
        QTest::addColumn<bool>("in_settings");
        QTest::newRow("proxy variables of the environment") << false;
        QTest::newRow("a proxy given in the settings") << true;
    }

    void proxies_never_carry_loopback_requests()
    {
        QFETCH(bool, in_settings);
        S3TestServer server;
        server.create_bucket("docs");
        const QByteArray dead_proxy = "http://127.0.0.1:" + QByteArray::number(closed_port());
        auto settings = cvn::test::settings_for(server);
        if (in_settings)
            settings.proxy = dead_proxy.toStdString();
        const ScopedVariable http("http_proxy", dead_proxy);
        const ScopedVariable all("ALL_PROXY", dead_proxy);
        QCOMPARE(S3Client::create(settings)->list_buckets().buckets.size(), std::size_t(1));
    }

    void the_idle_limit_ends_a_stalled_transfer_only_data()
    {
        QTest::addColumn<int>("stall_ms");
        QTest::addColumn<bool>("times_out");
        QTest::newRow("a short pause passes") << 300 << false;
        QTest::newRow("a stall past the limit fails") << 3000 << true;
    }

    void the_idle_limit_ends_a_stalled_transfer_only()
    {
        QFETCH(int, stall_ms);
        QFETCH(bool, times_out);
        S3TestServer server;
        server.create_bucket("docs");
        server.put_object("docs", "slow", std::string(64 * 1024, 'x'));
        // The stall comes before the first body byte: curl averages speed over a few seconds,
        // so after a burst of bytes the limit fires up to about five seconds late.
        server.stall_body(pick(1, 1, "GET"), 0, std::chrono::milliseconds(stall_ms));
        auto settings = cvn::test::settings_for(server);
        settings.idle_timeout = std::chrono::seconds(1);
        settings.attempts = 1;
        try {
            QCOMPARE(S3Client::create(settings)->get_object({"docs", "slow"}).body.size(), std::size_t(64 * 1024));
            QVERIFY(!times_out);
        } catch (const TransportError& error) {
            QVERIFY2(times_out, error.what());
            QCOMPARE(error.kind(), TransportErrorKind::read_timeout);
        }
    }

    void a_cancel_during_the_back_off_stops_every_retry()
    {
        S3TestServer server;
        server.create_bucket("docs");
        server.fail(pick(1, 100), 503, "SlowDown");
        auto settings = cvn::test::settings_for(server);
        std::atomic<bool> cancelled{false};
        // The cancel arrives as the back-off begins, and the back-off would
        // outlast the test run: only the cancel can end it.
        settings.retry_delay = [&](int) {
            cancelled = true;
            return std::chrono::hours(1);
        };
        const auto client = S3Client::create(settings);
        CallOptions options;
        options.cancelled = &cancelled;
        try {
            client->list_objects_v2({"docs"}, options);
            QFAIL("the cancelled listing finished");
        } catch (const TransferCancelled&) {
        }
        QCOMPARE(server.requests().front().status, 503);
        QCOMPARE(server.request_count(), 1);
    }
};

CVN_TEST_MAIN(TestS3Transport)
#include "tst_s3_transport.moc"
