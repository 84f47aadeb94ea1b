// The browser sign-in against the OAuth test servers and a stand-in browser:
// what the authorization URL and the code exchange carry, and how a decline,
// a time-out, a cancel, a taken port, a spent code or a bad token answer end.
#include "storage/connections/oauth/authorize.h"

#include "cvn/s3/s3_http.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/oauth_callback_server.h"
#include "storage/connections/oauth/oauth_transport.h"
#include "storage/connections/oauth/pkce.h"
#include "storage/connections/oauth/system_browser.h"
#include "storage/connections/safe_error.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/raw_http_client.h"
#include "support/fixtures/test_main.h"
#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/stand_in_browser.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <future>
#include <thread>

using cvn::ConnectionFields;
using cvn::ConnectionSecrets;
using cvn::test::OAuthApi;
using cvn::test::OAuthKind;
using cvn::test::OAuthTestServers;
using cvn::test::StandInBrowser;
using namespace std::chrono_literals;

namespace {

// The expected failures have the form "message|status" that SignIn::run() builds. This one has no
// status, so the tests append "|Offline" to it.
const QString GENERIC = "Could not reach or list this cloud location. Check the connection, endpoint and "
                        "permissions, then reconnect.";
const QString DECLINED = "Authorization was declined or timed out. Retry browser sign-in.|Sign-in required";
const QString NO_TOKEN = "The provider did not return an access token.|Sign-in required";
const QString SPENT = "Cloud sign-in expired or access was denied. Reconnect and check app permissions.|Sign-in "
                      "required";
// The SignIn constructor registers this pair with the test servers, settings_for() sends the id
// and credentials_for() the secret. All three must use the same pair for the Google sign-in to
// succeed.
const std::string GOOGLE_CLIENT = "desktop-client-with-secret";
const std::string GOOGLE_SECRET = "the-desktop-secret";

ConnectionFields settings_for(OAuthKind kind)
{
    const std::string client =
        kind == OAuthKind::google ? GOOGLE_CLIENT : OAuthTestServers::client_id(kind);
    return {{"provider", cvn::test::kind_name(kind)},
            {"name", "Drive"},
            {"client_id", QString::fromStdString(client)}};
}

// The old tokens are markers: after a sign-in a test can tell a replaced token from a kept one.
// Google alone gets a client_secret, so for the other kinds value("client_secret") is empty.
ConnectionSecrets credentials_for(OAuthKind kind)
{
    ConnectionSecrets credentials{{"access_token", "old-access"}, {"refresh_token", "old-refresh"}};
    if (kind == OAuthKind::google)
        credentials.insert("client_secret", QString::fromStdString(GOOGLE_SECRET));
    return credentials;
}

// The sign-in of one kind against the test servers.
struct SignIn {
    // The transport is made from the options of the running servers, so `servers` has to be
    // declared before `transport`. Members are initialized in the order of their declaration,
    // whatever the order written here.
    explicit SignIn(OAuthKind kind = OAuthKind::onedrive, cvn::test::OAuthTestServersOptions options = {})
        : kind(kind)
        , servers(options)
        , transport(cvn::oauth_transport(servers.client_options()))
    {
        servers.register_client(OAuthKind::google, GOOGLE_CLIENT, GOOGLE_SECRET);
    }

    // The new credentials, or the failure as "message|status" through safe_error.
    std::variant<ConnectionSecrets, QString> run(const cvn::BrowserOpener& opener,
                                                 std::chrono::milliseconds wait = 20s)
    {
        // The opener goes in through the servers' own client options, and the wait is then
        // overridden, so a test can shorten it without touching the rest.
        cvn::OAuthOptions options = servers.client_options(opener).oauth;
        options.sign_in_wait = wait;
        try {
            return cvn::authorize(settings_for(kind), credentials_for(kind),
                                  cvn::OperationContext::watching(cancelled), options, *transport);
        } catch (const std::exception& error) {
            // Any std::exception ends up as text here, so the tests check the message and status
            // that safe_error() gives and not the exception type.
            const cvn::SafeError safe = cvn::safe_error(error);
            return safe.message + u'|' + safe.status;
        }
    }
    std::variant<ConnectionSecrets, QString> run(StandInBrowser::Mode mode, std::chrono::milliseconds wait = 20s)
    {
        StandInBrowser browser(servers, mode);
        auto result = run(browser.opener(), wait);
        browser.wait_done(5s);
        answers = browser.callback_answers();
        opened = browser.opened_urls();
        return result;
    }

    // The form fields of the code exchange the token server received.
    QList<QPair<QString, QString>> exchanged_form() const
    {
        // The first matching POST wins, so after two exchanges this is still the form of the
        // first. Items keep the order in which they were sent, and the body is split before it is
        // decoded, so a %26 inside a value doesn't cut it in two. Without an exchange the list is
        // empty.
        for (const auto& request : servers.requests()) {
            if (request.method == "POST" && request.path.ends_with("/token"))
                return QUrlQuery(QString::fromStdString(request.body)).queryItems(QUrl::FullyDecoded);
        }
        return {};
    }

    OAuthKind kind;
    OAuthTestServers servers;
    std::unique_ptr<cvn::s3::HttpTransport> transport;
    // Atomic because the cancel test sets it from another thread while run() is waiting.
    std::atomic_bool cancelled = false;
    std::vector<StandInBrowser::CallbackAnswer> answers;
    std::vector<QString> opened;
};

// A success turns into "signed in", so a test that expects a failure reports a readable mismatch
// and std::get doesn't throw on the wrong alternative.
QString failure(const std::variant<ConnectionSecrets, QString>& result)
{
    return std::holds_alternative<QString>(result) ? std::get<QString>(result) : QStringLiteral("signed in");
}

// A browser that answers the client's callback itself with the query the
// authorization URL's parameters make, from a thread of its own.
struct OwnCallback {
    explicit OwnCallback(std::function<std::string(const QUrlQuery&)> query)
        : make_query(std::move(query))
    {
    }
    // The opener captures `this`, so the OwnCallback must outlive the sign-in that uses it.
    cvn::BrowserOpener opener()
    {
        return [this](const QString& url) {
            // The query stays encoded for make_query, which can paste a value such as the state
            // into the callback as it came. The redirect is decoded, since it has to be parsed as
            // a URL to get its port.
            const QUrlQuery authorization(QUrl(url).query(QUrl::FullyEncoded));
            const QUrl redirect(authorization.queryItemValue("redirect_uri", QUrl::FullyDecoded));
            const std::string target = "/callback?" + make_query(authorization);
            // The request runs on a thread of its own, so the opener returns without waiting for
            // the callback's answer. The future has to be stored: one from std::async that is
            // dropped blocks in its destructor until the task ends, which would hold up the
            // opener. The task copies the port and the target and so doesn't touch this object.
            answer = std::async(std::launch::async, [port = quint16(redirect.port()), target] {
                return cvn::test::raw_http_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            });
        };
    }

    std::function<std::string(const QUrlQuery&)> make_query;
    std::future<std::string> answer;
};

// Left encoded because the callers put it straight into the query of the callback.
std::string state_of(const QUrlQuery& authorization)
{
    return authorization.queryItemValue("state", QUrl::FullyEncoded).toStdString();
}

}  // namespace

class TestAuthorize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `extra` holds "name=value" pairs in the order in which the URL must carry them, after the
    // parameters that all three kinds share.
    void a_sign_in_exchanges_its_code_with_pkce_and_the_exact_redirect_data()
    {
        QTest::addColumn<OAuthKind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("OneDrive") << OAuthKind::onedrive << "/common/oauth2/v2.0/authorize"
                                  << "Files.Read offline_access" << QStringList{};
        QTest::newRow("Google Drive") << OAuthKind::google << "/o/oauth2/v2/auth"
                                      << "https://www.googleapis.com/auth/drive.readonly"
                                      << QStringList{"access_type=offline", "prompt=consent"};
        QTest::newRow("Dropbox") << OAuthKind::dropbox << "/oauth2/authorize"
                                 << "files.metadata.read files.content.read"
                                 << QStringList{"token_access_type=offline"};
    }

    void a_sign_in_exchanges_its_code_with_pkce_and_the_exact_redirect()
    {
        QFETCH(OAuthKind, kind);
        QFETCH(QString, path);
        QFETCH(QString, scope);
        QFETCH(QStringList, extra);
        SignIn sign_in(kind);
        const auto result = sign_in.run(StandInBrowser::Mode::follow);
        QVERIFY2(std::holds_alternative<ConnectionSecrets>(result), qPrintable(failure(result)));
        const ConnectionSecrets credentials = std::get<ConnectionSecrets>(result);

        const auto authorizations = sign_in.servers.authorizations();
        QCOMPARE(authorizations.size(), std::size_t(1));
        const auto& authorization = authorizations.front();
        QCOMPARE(QString::fromStdString(authorization.path), path);
        QStringList names;
        for (const auto& [name, value] : authorization.params)
            names << QString::fromStdString(name);
        // Names are compared as an ordered list, so a missing, repeated, added or moved parameter
        // fails the test. For Google the list ends with access_type and prompt.
        QStringList expected{"client_id",      "response_type",        "redirect_uri", "scope", "state",
                             "code_challenge", "code_challenge_method"};
        for (const QString& pair : extra) {
            // "access_type=offline" splits at the first '=' into the name access_type and the
            // value offline.
            expected << pair.section(u'=', 0, 0);
            QCOMPARE(QString::fromStdString(authorization.param(pair.section(u'=', 0, 0).toStdString())),
                     pair.section(u'=', 1));
        }
        QCOMPARE(names, expected);
        QCOMPARE(QString::fromStdString(authorization.param("client_id")), settings_for(kind).value("client_id"));
        QCOMPARE(authorization.param("response_type"), std::string("code"));
        QCOMPARE(QString::fromStdString(authorization.param("scope")), scope);
        QCOMPARE(authorization.param("state").size(), std::size_t(43));
        QCOMPARE(authorization.param("code_challenge_method"), std::string("S256"));
        const QUrl redirect(QString::fromStdString(authorization.param("redirect_uri")));
        QCOMPARE(redirect.toString(), QStringLiteral("http://127.0.0.1:%1/callback").arg(redirect.port()));
        // Checks both directions: Dropbox must use its fixed port, and the other kinds must not.
        QCOMPARE(redirect.port() == int(cvn::DROPBOX_REDIRECT_PORT), kind == OAuthKind::dropbox);

        // The exchange names the same redirect and the verifier of the challenge.
        QStringList form;
        QString verifier;
        // Collects the field names in order for the comparison below, and checks the redirect and
        // the grant type on the way. A field that is absent skips its check here, but then the
        // list of names doesn't match.
        for (const auto& [name, value] : sign_in.exchanged_form()) {
            form << name;
            if (name == u"code_verifier")
                verifier = value;
            if (name == u"redirect_uri")
                QCOMPARE(value, redirect.toString());
            if (name == u"grant_type")
                QCOMPARE(value, QStringLiteral("authorization_code"));
        }
        QStringList exchange{"grant_type", "code", "client_id", "redirect_uri", "code_verifier"};
        // The secret is expected as the last field, and for Google alone, the one kind whose
        // credentials hold it.
        if (kind == OAuthKind::google)
            exchange << "client_secret";
        QCOMPARE(form, exchange);
        // PKCE allows a verifier of 43 to 128 characters, so 86 is within the range.
        QCOMPARE(verifier.size(), 86);
        // The verifier appears first in the exchange, while its challenge went out earlier in the
        // URL. Computing the challenge again ties the two requests to the same sign-in.
        QCOMPARE(cvn::pkce_challenge(verifier).toStdString(), authorization.param("code_challenge"));
        QCOMPARE(sign_in.servers.code_exchanges(), 1);

        QCOMPARE(sign_in.answers.size(), std::size_t(1));
        QCOMPARE(sign_in.answers.front().status, 200);
        QCOMPARE(sign_in.answers.front().body, std::string("Return to Corvane."));
        // New tokens that work, the other secrets kept.
        QVERIFY(!credentials.value("access_token").isEmpty() && credentials.value("access_token") != u"old-access");
        QVERIFY(!credentials.value("refresh_token").isEmpty()
                && credentials.value("refresh_token") != u"old-refresh");
        // For Google this is the secret that went in. For the other kinds both sides are empty, so
        // the sign-in must not add one.
        QCOMPARE(credentials.value("client_secret"), credentials_for(kind).value("client_secret"));
    }

    void refused_callbacks_leave_the_wait_going()
    {
        SignIn sign_in(OAuthKind::google);
        // The browser sends three bad callbacks before the good one. Each bad one gets a 400 and
        // must neither end the wait nor reach the token server, hence four answers but one
        // exchange.
        const auto result = sign_in.run(StandInBrowser::Mode::wrong_callbacks_first);
        QVERIFY2(std::holds_alternative<ConnectionSecrets>(result), qPrintable(failure(result)));
        QStringList answers;
        for (const auto& answer : sign_in.answers)
            answers << QStringLiteral("%1 %2").arg(answer.status).arg(QString::fromStdString(answer.body));
        const QString refused = "400 Invalid authorization callback.";
        QCOMPARE(answers, QStringList({refused, refused, refused, "200 Return to Corvane."}));
        QCOMPARE(sign_in.servers.code_exchanges(), 1);
    }

    void a_sign_in_without_a_code_fails()
    {
        // The person declines: the browser still gets a page with status 200, but there is no code
        // to exchange.
        SignIn declined;
        QCOMPARE(failure(declined.run(StandInBrowser::Mode::decline)), DECLINED);
        QCOMPARE(declined.answers.front().status, 200);
        QCOMPARE(declined.servers.code_exchanges(), 0);

        SignIn ignored;
        QElapsedTimer clock;
        clock.start();
        // Nobody answers, so the wait has to run its full 600 ms and then end with the same text
        // as a decline. The upper bound of 1500 ms leaves room for slow machines but is far below
        // the default wait of 20 seconds.
        QCOMPARE(failure(ignored.run(StandInBrowser::Mode::never, 600ms)), DECLINED);
        QVERIFY2(clock.elapsed() >= 600 && clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        // The browser was opened once, so the failure comes from the wait and not from a browser
        // that didn't start.
        QCOMPARE(ignored.opened.size(), std::size_t(1));
    }

    void a_cancel_ends_the_wait_within_a_quarter_second()
    {
        SignIn sign_in;
        // Holds the steady clock's tick count, since the canceller writes it while the main thread
        // may read it. It is turned back into a duration below.
        std::atomic<std::int64_t> set_at = 0;
        std::thread canceller([&] {
            std::this_thread::sleep_for(400ms);
            // The time is stored before the flag is set, so the measured span covers the whole
            // reaction to the cancel.
            set_at = std::chrono::steady_clock::now().time_since_epoch().count();
            sign_in.cancelled = true;
        });
        const QString result = failure(sign_in.run(StandInBrowser::Mode::never));
        // Taken before the join, so the time to end the canceller doesn't count.
        const auto took = std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(set_at);
        // Must come before the checks: a failing QCOMPARE returns from the test, and destroying a
        // thread that is still joinable terminates the program.
        canceller.join();
        QCOMPARE(result, QStringLiteral("Cloud authorization cancelled.|Offline"));
        // The bound is 300 ms, a little over the quarter second in the test's name, to allow for
        // scheduling.
        QVERIFY2(took <= 300ms, qPrintable(QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
        QCOMPARE(sign_in.servers.code_exchanges(), 0);
    }

    void dropbox_fails_before_the_browser_while_its_port_is_taken()
    {
        // An optional, so that the server can be made inside the try block and still hold the port
        // until the test ends.
        std::optional<cvn::OAuthCallbackServer> taker;
        try {
            taker.emplace(QStringLiteral("another program"), cvn::DROPBOX_REDIRECT_PORT);
        } catch (const std::system_error&) {
            // With the port held from outside, this test can't set up its own holder, so it is
            // skipped and not failed.
            QSKIP("another program holds the Dropbox port");
        }
        SignIn sign_in(OAuthKind::dropbox);
        QCOMPARE(failure(sign_in.run(StandInBrowser::Mode::follow)), GENERIC + "|Offline");
        // No URL was opened and no authorization arrived, so the port is claimed before the
        // browser is involved.
        QVERIFY(sign_in.opened.empty());
        QVERIFY(sign_in.servers.authorizations().empty());
    }

    void a_spent_code_is_refused_data()
    {
        QTest::addColumn<bool>("replayed");
        QTest::newRow("replayed") << true;
        QTest::newRow("expired") << false;
    }

    void a_spent_code_is_refused()
    {
        QFETCH(bool, replayed);
        cvn::test::OAuthTestServersOptions options;
        // This lifetime works together with the 50 ms delay of the token API further down: the
        // code is far older than 1 ms when the delayed exchange is answered.
        if (!replayed)
            options.code_lifetime = 1ms;
        SignIn sign_in(OAuthKind::onedrive, options);
        std::string code;
        if (replayed) {
            // The first sign-in spends the code; a second one is handed it again.
            QVERIFY(std::holds_alternative<ConnectionSecrets>(sign_in.run(StandInBrowser::Mode::follow)));
            code = QUrlQuery(QUrl(QString::fromStdString(sign_in.answers.front().target)).query())
                       .queryItemValue("code", QUrl::FullyEncoded)
                       .toStdString();
            QVERIFY(!code.empty());
            // The old code travels with the state of the second authorization. A stale state would
            // have the callback refused before any exchange, and the test would not reach the
            // token server.
            OwnCallback browser([&](const QUrlQuery& authorization) {
                return "code=" + code + "&state=" + state_of(authorization);
            });
            QCOMPARE(failure(sign_in.run(browser.opener())), SPENT);
            // One exchange succeeded and one was refused, and both are counted.
            QCOMPARE(sign_in.servers.code_exchanges(), 2);
            // The steps below belong to the expired case, where a single sign-in is enough.
            return;
        }
        sign_in.servers.delay({.api = OAuthApi::token}, 50ms);
        QCOMPARE(failure(sign_in.run(StandInBrowser::Mode::follow)), SPENT);
        QCOMPARE(sign_in.servers.code_exchanges(), 1);
    }

    void a_second_quick_callback_is_never_exchanged()
    {
        SignIn sign_in;
        // The browser calls back twice in quick succession. The first callback wins and the
        // sign-in succeeds with one exchange.
        QVERIFY(std::holds_alternative<ConnectionSecrets>(sign_in.run(StandInBrowser::Mode::twice)));
        QCOMPARE(sign_in.servers.code_exchanges(), 1);
        QCOMPARE(sign_in.answers.size(), std::size_t(2));
        QCOMPARE(sign_in.answers[0].status, 200);
        // The second callback gets no HTTP status at all, neither the return page nor a 400.
        QCOMPARE(sign_in.answers[1].status, 0);
    }

    void a_code_reaches_the_token_server_as_one_value()
    {
        SignIn sign_in;
        // Decoded, the code is "a&grant_type=x". If the client put it into the form without
        // encoding it again, the token server would see the code "a" and a second grant_type "x".
        OwnCallback browser([](const QUrlQuery& authorization) {
            return "code=a%26grant_type%3Dx&state=" + state_of(authorization);
        });
        // The test servers never issued this code, so the exchange is refused like that of a spent
        // one.
        QCOMPARE(failure(sign_in.run(browser.opener())), SPENT);
        // The callback itself was valid, so the browser gets its 200 even though the token step
        // fails. get() waits for the callback's thread and may be called once, because it empties
        // the future.
        QCOMPARE(browser.answer.get().substr(0, 3), std::string("200"));
        QStringList grants;
        QString code;
        for (const auto& [name, value] : sign_in.exchanged_form()) {
            if (name == u"grant_type")
                grants << value;
            if (name == u"code")
                code = value;
        }
        // Together these two checks show that the value arrived whole and that no second grant
        // type slipped in.
        QCOMPARE(code, QStringLiteral("a&grant_type=x"));
        QCOMPARE(grants, QStringList{"authorization_code"});
    }

    void an_unusable_access_token_is_none_data()
    {
        // Each row is the whole body of the token answer. In the raw strings the backslash escapes
        // reach the client as JSON escapes, so the control characters and line breaks appear only
        // after parsing.
        QTest::addColumn<QString>("answer");
        QTest::newRow("missing") << R"({"token_type":"Bearer","refresh_token":"r"})";
        QTest::newRow("empty") << R"({"access_token":""})";
        QTest::newRow("not a text") << R"({"access_token":12345})";
        // The characters are all harmless here, so it is the length alone that makes this token
        // unusable.
        QTest::newRow("10 KiB") << QStringLiteral(R"({"access_token":"%1"})").arg(QString(10240, u'a'));
        QTest::newRow("a control character") << R"({"access_token":"abc\u0001def"})";
        // In a request header the decoded line break would end the token's line and begin a header
        // of its own.
        QTest::newRow("a line break") << R"({"access_token":"abc\r\nX-Injected: 1"})";
        QTest::newRow("a space") << R"({"access_token":"abc def"})";
        QTest::newRow("not ASCII") << R"({"access_token":"abc\u00e9"})";
    }

    void an_unusable_access_token_is_none()
    {
        QFETCH(QString, answer);
        SignIn sign_in;
        // The code is still exchanged, but the answer's body is replaced, so the failure comes
        // from reading the token and not from a refusal.
        sign_in.servers.replace_body({.api = OAuthApi::token}, answer.toStdString());
        QCOMPARE(failure(sign_in.run(StandInBrowser::Mode::follow)), NO_TOKEN);
    }

    void an_unusable_refresh_token_is_not_kept_data()
    {
        // `refresh` is a piece of JSON with its own quotes, which lets a row hold null as well as
        // a string. `kept` is the plain text expected in the credentials.
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a good one") << R"("new-refresh")" << "new-refresh";
        QTest::newRow("none") << "null" << "old-refresh";
        QTest::newRow("empty") << R"("")" << "old-refresh";
        QTest::newRow("10 KiB") << QStringLiteral("\"%1\"").arg(QString(10240, u'r')) << "old-refresh";
        QTest::newRow("a control character") << R"("r\u0007r")" << "old-refresh";
    }

    void an_unusable_refresh_token_is_not_kept()
    {
        QFETCH(QString, refresh);
        QFETCH(QString, kept);
        SignIn sign_in;
        // The access token is good in every row, so the refresh token is the only thing that can
        // change the outcome.
        sign_in.servers.replace_body({.api = OAuthApi::token},
                                     QStringLiteral(R"({"access_token":"fresh","refresh_token":%1})")
                                         .arg(refresh)
                                         .toStdString());
        const auto result = sign_in.run(StandInBrowser::Mode::follow);
        QVERIFY2(std::holds_alternative<ConnectionSecrets>(result), qPrintable(failure(result)));
        QCOMPARE(std::get<ConnectionSecrets>(result).value("access_token"), QStringLiteral("fresh"));
        // An unusable refresh token doesn't fail the sign-in. The new access token is taken, and
        // "old-refresh" from credentials_for() stays in place.
        QCOMPARE(std::get<ConnectionSecrets>(result).value("refresh_token"), kept);
    }

    void no_browser_fails_at_once()
    {
        SignIn sign_in;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failure(sign_in.run(StandInBrowser::Mode::unavailable)),
                 QString::fromLatin1(cvn::BROWSER_UNAVAILABLE) + "|Offline");
        // The default wait is 20 seconds, so ending within one second shows that a browser that
        // can't be opened ends the sign-in without waiting for a callback.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(sign_in.servers.authorizations().empty());
    }
};

CVN_TEST_MAIN(TestAuthorize)
#include "tst_authorize.moc"
