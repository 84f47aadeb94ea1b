// The built-in account's client: refused without its settings, five tries of
// a failing request, no secret in any failure, and only an unreachable service
// counted as a connection error; AWS_CA_BUNDLE decides whom it trusts.
#include "cvn/cloud/account_client.h"

#include "cvn/errors.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QTcpServer>

#include <functional>

using cvn::CloudBucketsProvider;
using cvn::cloud::AccountSettings;
using cvn::test::CloudAccountServer;
using cvn::test::S3Backend;

using Failure = std::function<void()>;
// Failures of the built-in account's client are provoked against servers started in the test, or
// against addresses with no test server, and the exception that comes out is examined. account()
// builds settings for cases without a server, while CloudAccountServer supplies its own through
// settings(). Each case looks at how is_connection_error classifies the failure, and those that
// reach out with a secret also pass the error text to expect_secret_free. The two metatypes let
// settings and callable failures travel as columns of test data.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(cvn::cloud::AccountSettings)

namespace {

const QString SECRET = QStringLiteral("cvn-test-secret/key+1");
const QString WRONG_SECRET = QStringLiteral("not-the-secret");

// An endpoint that nothing listens on: a port that was bound and released.
QString unreachable_endpoint()
{
    // Listening without a port number lets the system choose a free one, so no fixed port has to
    // be unused on the machine.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const QString endpoint = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    // The probe must stop listening before the address is handed out. While it listened, the
    // system would still accept connections, and the client would wait for an answer instead of
    // being refused.
    probe.close();
    return endpoint;
}

// Both arguments may be empty, which is how the incomplete accounts are made. The key id is always
// filled in, so a case without one has to clear it afterwards.
AccountSettings account(const QString& endpoint, const QString& secret = SECRET)
{
    AccountSettings settings;
    settings.endpoint = endpoint;
    settings.key_id = QStringLiteral("CVNTESTKEYID");
    settings.app_key = secret;
    return settings;
}

// Looks for both secrets, since one case signs with the wrong one, and for the two marks of a
// signed request's header. A failing QVERIFY2 marks the test as failed but returns only from this
// helper, so the caller carries on with its next check.
void expect_secret_free(const QString& text)
{
    for (const QString& forbidden : {SECRET, WRONG_SECRET, QStringLiteral("Authorization"), QStringLiteral("Signature=")})
        QVERIFY2(!text.contains(forbidden), qPrintable(text));
}

}  // namespace

class TestAccountClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refuses_an_incomplete_account_data()
    {
        QTest::addColumn<AccountSettings>("settings");
        // Each row leaves out exactly one of the three required values, so a check that skipped
        // one of them would fail its own row.
        AccountSettings no_endpoint = account({});
        AccountSettings no_key_id = account("http://127.0.0.1:9");
        no_key_id.key_id.clear();
        QTest::newRow("no endpoint") << no_endpoint;
        QTest::newRow("no key id") << no_key_id;
        // The braces pass an empty secret. Leaving the argument out would select the default
        // secret and make the account complete.
        QTest::newRow("no secret key") << account("http://127.0.0.1:9", {});
    }

    void refuses_an_incomplete_account()
    {
        QFETCH(AccountSettings, settings);
        try {
            cvn::cloud::make_account_client(settings);
            // QFAIL records the failure and returns from the slot, so it isn't caught by the
            // handler below.
            QFAIL("a client was built");
        } catch (const cvn::UserError& error) {
            QCOMPARE(error.message(), QStringLiteral("Halvorn configuration is incomplete. Check .env."));
            // A setup mistake must not be taken for an outage, although both stop the client from
            // working.
            QVERIFY(!cvn::cloud::is_connection_error(error));
        }
    }

    void tries_a_failing_request_five_times_without_showing_secrets()
    {
        CloudAccountServer server(S3Backend::own, {"alpha"});
        cvn::test::RequestSelector every;
        // Far more failures than the client has tries. The count below therefore shows when the
        // client gives up, not when the server starts to answer properly.
        every.count = 100;
        server.own()->fail(every, 503, "SlowDown", "Please reduce your request rate.");
        CloudBucketsProvider provider(server.settings());
        try {
            provider.list("");
            QFAIL("the failure was not reported");
        } catch (const std::exception& error) {
            expect_secret_free(QString::fromUtf8(error.what()));
            // The service did answer, if only with a 503, so it counts as reachable even after the
            // last try.
            QVERIFY(!cvn::cloud::is_connection_error(error));
        }
        // Five is the total with the first try included, that is four retries. A second request
        // made by the listing would raise the count as well.
        QCOMPARE(server.own()->request_count(), 5);
    }

    void tells_an_unreachable_service_from_other_failures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("connection_error");
        // The rows store functions, not results: nothing is contacted until the test slot calls
        // the function. A server created inside one lives until that call ends, which covers the
        // whole request.
        QTest::newRow("port that nothing listens on") << Failure([] {
            CloudBucketsProvider(account(unreachable_endpoint())).list("");
        }) << true;
        QTest::newRow("wrong secret key") << Failure([] {
            CloudAccountServer server(S3Backend::own, {"alpha"});
            AccountSettings wrong = server.settings();
            wrong.app_key = WRONG_SECRET;
            CloudBucketsProvider(wrong).list("");
        }) << false;
        QTest::newRow("missing object") << Failure([] {
            CloudAccountServer server(S3Backend::own, {"alpha"});
            CloudBucketsProvider(server.settings()).download("alpha/missing.txt");
        }) << false;
        // No server is started for this row. The expected false means that the refusal to trash a
        // whole bucket must not surface as a failure to connect.
        QTest::newRow("refusal of a provider") << Failure([] {
            CloudBucketsProvider(account("http://127.0.0.1:9")).trash("alpha");
        }) << false;
    }

    void trusts_the_bundle_that_aws_ca_bundle_names()
    {
        cvn::test::S3TestServerOptions https;
        https.https = true;
        CloudAccountServer server(S3Backend::own, {"alpha"}, https);
        // First half: the test server's authority has not been named to the client, so the listing
        // must fail. That failure is about trust, and the service was there, so it is not a
        // connection error.
        try {
            CloudBucketsProvider(server.settings()).list("");
            QFAIL("a certificate of an unknown authority was trusted");
        } catch (const std::exception& error) {
            QVERIFY2(!cvn::cloud::is_connection_error(error), error.what());
        }

        cvn::test::ScopedEnvironment environment;
        environment.set("AWS_CA_BUNDLE", QString::fromStdString(server.own()->ca_file()));
        // A new provider is built after the variable is set, so the bundle is in place whether its
        // name is read on construction or on the first request.
        const auto buckets = CloudBucketsProvider(server.settings()).list("");
        QCOMPARE(buckets.size(), 1);
        QCOMPARE(buckets.first().name, QStringLiteral("alpha"));
    }

    void tells_an_unreachable_service_from_other_failures()
    {
        QFETCH(Failure, failure);
        QFETCH(bool, connection_error);
        try {
            failure();
            QFAIL("nothing failed");
        } catch (const std::exception& error) {
            // Compared inside QVERIFY2 rather than with QCOMPARE, so that a wrong classification
            // prints the error that caused it.
            QVERIFY2(cvn::cloud::is_connection_error(error) == connection_error, error.what());
            expect_secret_free(QString::fromUtf8(error.what()));
        }
    }
};

CVN_TEST_MAIN(TestAccountClient)
#include "tst_account_client.moc"
