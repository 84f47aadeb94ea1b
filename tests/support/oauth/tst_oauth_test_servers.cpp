// The OAuth test servers seen over the project's own transport: sign-in codes
// bound by PKCE and spent once, refresh tokens that rotate and can be revoked,
// Bearer checks, paging and downloads of all three services, and the faults.
#include "cvn/s3/s3_http.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_fields.h"
#include "storage/connections/oauth/oauth_config.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/test_main.h"
#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/stand_in_browser.h"
#include "support/s3/loopback_http_server.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <mutex>
#include <thread>

using cvn::test::NextOverride;
using cvn::test::OAuthApi;
using cvn::test::oauth_kind_rows;
using cvn::test::OAuthKind;
using cvn::test::OAuthSelector;
using cvn::test::OAuthTestServers;
using cvn::test::OAuthTestServersOptions;
using cvn::test::StandInBrowser;

Q_DECLARE_METATYPE(StandInBrowser::Mode)
Q_DECLARE_METATYPE(std::string)

namespace {

// A verifier of the length a client makes, and its S256 challenge.
const std::string VERIFIER(86, 'v');
// Nothing has to listen here: code_for reads the Location header and does not visit it. Host and
// path have to stay as they are, since the refusal table expects another host or path to be
// answered 400.
const QString REDIRECT = QStringLiteral("http://127.0.0.1:41234/callback");

// Computed here with Qt and not with the servers' own helper, so a mistake in either shows as a
// refused exchange. The 32-byte digest gives 43 characters once the "=" is left out.
std::string challenge_of(const std::string& verifier)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Malformed text, or JSON that is no object, gives an empty object. A lookup in it gives an empty
// value, so a bad answer shows as a failed comparison and not as a crash.
QJsonObject json_of(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

QStringList names_in(const QJsonArray& items)
{
    QStringList names;
    for (const auto& item : items)
        names.append(item.toObject().value("name").toString());
    return names;
}

// The test's side of the wire, on the transport the connectors use.
class Wire {
public:
    explicit Wire(const OAuthTestServers& servers)
        : transport_(settings(servers))
    {
    }

    cvn::s3::HttpResponse get(const QString& url, const std::string& token = {})
    {
        return send("GET", url, {}, token, {});
    }

    cvn::s3::HttpResponse post_json(const QString& url, const QJsonObject& body, const std::string& token,
                                    cvn::s3::Headers headers = {})
    {
        headers.emplace_back("Content-Type", "application/json");
        return send("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), token,
                    std::move(headers));
    }

    cvn::s3::HttpResponse post_form(const QString& url, const QList<QPair<QString, QString>>& fields)
    {
        // Names and values are percent-encoded before QUrlQuery sees them, because it leaves a "+"
        // as it is and a form reader would take that for a space. "a+b" goes out as "a%2Bb"; an
        // escape already made is not encoded a second time.
        QUrlQuery form;
        for (const auto& [name, value] : fields)
            form.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                              QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return send("POST", url, form.toString(QUrl::FullyEncoded).toStdString(), {},
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // get, post_json and post_form all end here. An empty token leaves out the Authorization
    // header, as for the sign-in page, the token endpoint and Graph's download URLs; the 401 test
    // makes use of this too.
    cvn::s3::HttpResponse send(const std::string& method, const QString& url, std::string body,
                               const std::string& token, cvn::s3::Headers headers)
    {
        cvn::s3::HttpRequest request;
        request.operation = "test";
        request.method = method;
        request.url = url.toStdString();
        request.headers = std::move(headers);
        if (!token.empty())
            request.headers.emplace_back("Authorization", "Bearer " + token);
        // The request holds only a pointer to the body, so content has to live until perform
        // returns. A POST gets a body even when it is empty, as in Dropbox downloads, whose
        // argument is in a header.
        cvn::s3::BytesBody content(std::move(body));
        if (method == "POST")
            request.body = &content;
        return transport_.perform(request);
    }

private:
    static cvn::s3::TransportSettings settings(const OAuthTestServers& servers)
    {
        cvn::s3::TransportSettings settings;
        settings.ca_file = servers.ca_file();
        settings.resolve = servers.resolve();
        settings.idle_timeout = std::chrono::seconds(10);
        return settings;
    }

    cvn::s3::HttpTransport transport_;
};

cvn::OAuthConfig config_of(const OAuthTestServers& servers, OAuthKind kind)
{
    const cvn::ConnectionFields settings{{"provider", QString::fromLatin1(cvn::test::kind_name(kind))}};
    return cvn::oauth_config(settings, servers.endpoints());
}

// The authorization URL a client builds, its parameters in the client's order.
QString authorization_url(const OAuthTestServers& servers, OAuthKind kind, const QString& redirect,
                          const std::string& challenge, const QString& state = QStringLiteral("state-1"))
{
    const cvn::OAuthConfig config = config_of(servers, kind);
    // The order of these calls is the order on the wire. The browser sign-in test compares the
    // parameter names as a list, so a parameter added or moved here has to be changed there too.
    QUrlQuery query;
    query.addQueryItem("client_id", QString::fromStdString(OAuthTestServers::client_id(kind)));
    query.addQueryItem("response_type", "code");
    query.addQueryItem("redirect_uri", redirect);
    query.addQueryItem("scope", config.scope);
    query.addQueryItem("state", state);
    query.addQueryItem("code_challenge", QString::fromStdString(challenge));
    query.addQueryItem("code_challenge_method", "S256");
    return config.authorization_url + "?" + query.toString(QUrl::FullyEncoded);
}

// The code the authorization page hands out, without a browser.
std::string code_for(Wire& wire, const OAuthTestServers& servers, OAuthKind kind, const QString& redirect = REDIRECT)
{
    // Asks with the challenge of VERIFIER, so exchange succeeds with its default arguments. A
    // refused request brings no redirect and gives an empty code, which the caller has to check
    // for.
    const auto answer = wire.get(authorization_url(servers, kind, redirect, challenge_of(VERIFIER)));
    const QUrl location(QString::fromStdString(answer.header("location")));
    return QUrlQuery(location).queryItemValue("code").toStdString();
}

// The defaults match code_for, so a test changes one argument to break one binding: the verifier
// against the challenge, or the redirect against the one the code was issued for.
cvn::s3::HttpResponse exchange(Wire& wire, const OAuthTestServers& servers, OAuthKind kind, const std::string& code,
                               const std::string& verifier = VERIFIER, const QString& redirect = REDIRECT)
{
    return wire.post_form(config_of(servers, kind).token_url,
                          {{"grant_type", "authorization_code"},
                           {"code", QString::fromStdString(code)},
                           {"client_id", QString::fromStdString(OAuthTestServers::client_id(kind))},
                           {"redirect_uri", redirect},
                           {"code_verifier", QString::fromStdString(verifier)}});
}

cvn::s3::HttpResponse refresh(Wire& wire, const OAuthTestServers& servers, OAuthKind kind,
                              const std::string& refresh_token)
{
    return wire.post_form(config_of(servers, kind).token_url,
                          {{"grant_type", "refresh_token"},
                           {"refresh_token", QString::fromStdString(refresh_token)},
                           {"client_id", QString::fromStdString(OAuthTestServers::client_id(kind))}});
}

// The first listing page of a folder ("" for the root), as each connector asks for it.
cvn::s3::HttpResponse list_first(Wire& wire, const OAuthTestServers& servers, OAuthKind kind,
                                 const std::string& token, const QString& folder = {})
{
    const cvn::OAuthEndpoints endpoints = servers.endpoints();
    switch (kind) {
    case OAuthKind::onedrive:
        // Graph puts a path between colons: "Docs" gives root:/Docs:/children, while the root
        // itself has no colons. Slashes are left out of the encoding so that they still part the
        // folders.
        return wire.get(endpoints.graph
                            + (folder.isEmpty() ? QStringLiteral("/v1.0/me/drive/root/children?$top=200")
                                                : "/v1.0/me/drive/root:/" + QUrl::toPercentEncoding(folder, "/")
                                                      + ":/children?$top=200"),
                        token);
    case OAuthKind::dropbox:
        // Dropbox names the root with an empty string and not with "/". Any other folder starts
        // with a slash, so "Docs" becomes "/Docs".
        return wire.post_json(endpoints.dropbox_api + "/2/files/list_folder",
                              {{"path", folder.isEmpty() ? QString() : "/" + folder}, {"recursive", false}}, token);
    case OAuthKind::google:
        // Drive finds children by their parent's id and not by a path, so this branch asks for the
        // root. nextPageToken has to be in the fields list, since Drive answers only the fields
        // asked for.
        return wire.get(endpoints.google_apis + "/drive/v3/files?q="
                            + QUrl::toPercentEncoding("'root' in parents and trashed = false")
                            + "&pageSize=100&fields="
                            + QUrl::toPercentEncoding("nextPageToken,files(id,name,mimeType,size,modifiedTime,createdTime)"),
                        token);
    }
    return {};
}

// Every name of a listing, following each service's continuations; fails the test past `max_pages`.
QStringList list_all(Wire& wire, const OAuthTestServers& servers, OAuthKind kind, const std::string& token,
                     const QString& folder, int& pages, int max_pages = 20)
{
    // Reads a page, collects its names and asks for the next until a page brings no continuation;
    // pages tells how many were read. With max_pages 5 and a listing that never ends, five pages
    // are collected, a sixth is fetched but not read, and pages is left at 6.
    QStringList names;
    cvn::s3::HttpResponse answer = list_first(wire, servers, kind, token, folder);
    const cvn::OAuthEndpoints endpoints = servers.endpoints();
    for (pages = 1; pages <= max_pages; ++pages) {
        // The status becomes the only name in the list, so the comparison in the test prints it.
        if (answer.status != 200)
            return {QStringLiteral("status %1").arg(answer.status)};
        const QJsonObject page = json_of(answer.body);
        QString next;
        if (kind == OAuthKind::onedrive) {
            names += names_in(page.value("value").toArray());
            next = page.value("@odata.nextLink").toString();
            if (!next.isEmpty())
                answer = wire.get(next, token);
        } else if (kind == OAuthKind::dropbox) {
            names += names_in(page.value("entries").toArray());
            // Dropbox gives a cursor on its last page too, so has_more decides whether to go on.
            // Going by the cursor alone would make the loop run to its limit.
            if (page.value("has_more").toBool()) {
                next = page.value("cursor").toString();
                answer = wire.post_json(endpoints.dropbox_api + "/2/files/list_folder/continue", {{"cursor", next}}, token);
            }
        } else {
            names += names_in(page.value("files").toArray());
            next = page.value("nextPageToken").toString();
            if (!next.isEmpty())
                answer = wire.get(endpoints.google_apis + "/drive/v3/files?q="
                                      + QUrl::toPercentEncoding("'root' in parents and trashed = false")
                                      + "&pageSize=100&fields=nextPageToken,files(id,name)&pageToken=" + next,
                                  token);
        }
        if (next.isEmpty())
            return names;
    }
    return names;
}

// The bytes of a file as each connector fetches them; Graph's through its download URL.
cvn::s3::HttpResponse download(Wire& wire, const OAuthTestServers& servers, OAuthKind kind, const std::string& token,
                               const QString& path)
{
    const cvn::OAuthEndpoints endpoints = servers.endpoints();
    switch (kind) {
    case OAuthKind::onedrive: {
        // Takes two requests: the item's metadata names a URL that already carries the permission,
        // so the second get passes no token. downloads_answer_the_seeded_bytes checks that none
        // went there.
        const auto item = wire.get(endpoints.graph + "/v1.0/me/drive/root:/" + QUrl::toPercentEncoding(path, "/") + ":",
                                   token);
        return wire.get(json_of(item.body).value("@microsoft.graph.downloadUrl").toString());
    }
    case OAuthKind::dropbox: {
        // toJson leaves non-ASCII characters as UTF-8 bytes, so a name such as "große Datei.bin"
        // goes raw into the header. The test of the escaped form builds its argument itself.
        const QJsonObject argument{{"path", "/" + path}};
        return wire.send("POST", endpoints.dropbox_content + "/2/files/download", {}, token,
                         {{"Dropbox-API-Arg", QJsonDocument(argument).toJson(QJsonDocument::Compact).toStdString()}});
    }
    case OAuthKind::google:
        // Drive downloads by id, so the id is looked up in the servers' own content. The result is
        // used without a check: the path must have been seeded.
        return wire.get(endpoints.google_apis + "/drive/v3/files/"
                            + QString::fromStdString(servers.item(kind, path)->id) + "?alt=media",
                        token);
    }
    return {};
}

// A client's loopback callback: answers as the connector does and keeps what came.
class CallbackServer {
public:
    // Takes any path, since the browser also sends wrong ones and the tests want to see each of
    // them arrive. The handler is set before start and runs on a server thread, so it touches the
    // lists only under the mutex.
    CallbackServer()
    {
        server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            targets_.push_back(request.target);
            // The count tells a repeated state from a single one; the state's value is not looked
            // at. A wrong state therefore passes this test, and a callback without a code adds an
            // empty entry.
            if (request.path == "/callback" && request.get_param_value_count("state") == 1)
                codes_.push_back(request.get_param_value("code"));
            response.set_content("Return to Corvane.", "text/plain; charset=utf-8");
        });
        server_.start();
    }
    QString redirect_uri() const { return QStringLiteral("http://127.0.0.1:%1/callback").arg(server_.port()); }
    // The codes of the callbacks that had one state.
    std::vector<std::string> codes() const
    {
        std::lock_guard lock(mutex_);
        return codes_;
    }
    // Every request's path and query, as sent.
    std::vector<std::string> targets() const
    {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    cvn::test::LoopbackHttpServer server_;
    mutable std::mutex mutex_;
    std::vector<std::string> codes_;
    std::vector<std::string> targets_;
};

}  // namespace

// Drives the servers from outside, with Wire as the client and StandInBrowser as the user. Each
// test makes servers of its own, so tokens, content, counters and armed faults never pass from one
// test to another, nor from one row to the next. A slot whose name ends in _data fills the rows
// for the slot named without it.
class TestOAuthTestServers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void browser_sign_in_gives_working_tokens_data() { oauth_kind_rows(); }
    // Runs a whole sign-in: browser to authorization page, redirect to the callback server, code
    // to tokens, token to a listing. It ends with the listing because a token that merely looks
    // right would pass the earlier checks.
    void browser_sign_in_gives_working_tokens()
    {
        QFETCH(OAuthKind, kind);
        OAuthTestServers servers;
        servers.add_file(kind, "hello.txt", "hello");
        CallbackServer callback;
        StandInBrowser browser(servers, StandInBrowser::Mode::follow);
        browser.opener()(authorization_url(servers, kind, callback.redirect_uri(), challenge_of(VERIFIER)));
        QVERIFY(browser.wait_done(std::chrono::seconds(10)));
        QCOMPARE(browser.problem(), std::string());
        QCOMPARE(browser.callback_answers().size(), std::size_t(1));
        QCOMPARE(browser.callback_answers()[0].status, 200);
        QCOMPARE(browser.callback_answers()[0].body, std::string("Return to Corvane."));

        const auto authorizations = servers.authorizations();
        QCOMPARE(authorizations.size(), std::size_t(1));
        QCOMPARE(authorizations[0].param_names(),
                 (std::vector<std::string>{"client_id", "response_type", "redirect_uri", "scope", "state",
                                           "code_challenge", "code_challenge_method"}));
        QCOMPARE(authorizations[0].param("redirect_uri"), callback.redirect_uri().toStdString());

        Wire wire(servers);
        QCOMPARE(callback.codes().size(), std::size_t(1));
        // The redirect has to be the callback server's own, with its chosen port. A code is bound
        // to its redirect, so the default REDIRECT would be refused here.
        const auto tokens = exchange(wire, servers, kind, callback.codes()[0], VERIFIER, callback.redirect_uri());
        QCOMPARE(tokens.status, 200);
        const QString access = json_of(tokens.body).value("access_token").toString();
        QVERIFY(!access.isEmpty());
        QCOMPARE(servers.code_exchanges(), 1);
        int pages = 0;
        QCOMPARE(list_all(wire, servers, kind, access.toStdString(), {}, pages), QStringList{"hello.txt"});
    }

    void codes_are_bound_single_use_and_short_lived_data()
    {
        QTest::addColumn<QString>("case_name");
        for (const char* name : {"wrong verifier", "other redirect", "used twice", "expired"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Each row spoils one thing about a good code and expects the same refusal, 400 with
    // invalid_grant.
    void codes_are_bound_single_use_and_short_lived()
    {
        QFETCH(QString, case_name);
        OAuthTestServersOptions options;
        // The expired row waits 120 ms on a code that lives 50 ms. The others get a minute, so a
        // slow machine does not turn them into expiry by accident.
        options.code_lifetime = std::chrono::milliseconds(case_name == "expired" ? 50 : 60000);
        OAuthTestServers servers(options);
        Wire wire(servers);
        const std::string code = code_for(wire, servers, OAuthKind::onedrive);
        // An empty code could be refused as well, and the rows would then pass for the wrong
        // reason.
        QVERIFY(!code.empty());
        cvn::s3::HttpResponse answer;
        if (case_name == "wrong verifier") {
            answer = exchange(wire, servers, OAuthKind::onedrive, code, std::string(86, 'w'));
        } else if (case_name == "other redirect") {
            answer = exchange(wire, servers, OAuthKind::onedrive, code, VERIFIER, "http://127.0.0.1:41235/callback");
        } else if (case_name == "used twice") {
            // The first exchange has to succeed, or the refusal of the second would not show that
            // the code was spent.
            QCOMPARE(exchange(wire, servers, OAuthKind::onedrive, code).status, 200);
            answer = exchange(wire, servers, OAuthKind::onedrive, code);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            answer = exchange(wire, servers, OAuthKind::onedrive, code);
        }
        QCOMPARE(answer.status, 400);
        QCOMPARE(json_of(answer.body).value("error").toString(), QStringLiteral("invalid_grant"));
    }
    void refresh_tokens_rotate_and_can_be_revoked_data()
    {
        QTest::addColumn<bool>("rotate");
        QTest::newRow("rotating") << true;
        QTest::newRow("kept") << false;
    }
    void refresh_tokens_rotate_and_can_be_revoked()
    {
        QFETCH(bool, rotate);
        OAuthTestServersOptions options;
        options.rotate_refresh_tokens = rotate;
        OAuthTestServers servers(options);
        Wire wire(servers);
        const auto first = servers.issue_tokens(OAuthKind::google);
        servers.expire_access_tokens();
        QCOMPARE(list_first(wire, servers, OAuthKind::google, first.access).status, 401);

        const auto renewed = refresh(wire, servers, OAuthKind::google, first.refresh);
        QCOMPARE(renewed.status, 200);
        const QJsonObject body = json_of(renewed.body);
        QCOMPARE(list_first(wire, servers, OAuthKind::google, body.value("access_token").toString().toStdString()).status,
                 200);
        QCOMPARE(body.contains("refresh_token"), rotate);
        // A rotated token is spent; a kept one works until it is revoked.
        QCOMPARE(refresh(wire, servers, OAuthKind::google, first.refresh).status, rotate ? 400 : 200);
        // The token that still works: the new one from the first answer when rotating, the first
        // one otherwise. Revoking it leaves no working refresh token in either row.
        const std::string live = rotate ? body.value("refresh_token").toString().toStdString() : first.refresh;
        servers.revoke_refresh_token(live);
        const auto revoked = refresh(wire, servers, OAuthKind::google, live);
        QCOMPARE(revoked.status, 400);
        QCOMPARE(json_of(revoked.body).value("error").toString(), QStringLiteral("invalid_grant"));
        // Counts the renewal, the repeat and the revoked try, whatever each was answered. The
        // check stands before the JSON request so that one cannot change the number.
        QCOMPARE(servers.refreshes(), 3);
        // A token request that is not a form is refused whatever it holds.
        const auto as_json = wire.post_json(config_of(servers, OAuthKind::google).token_url,
                                            {{"grant_type", "refresh_token"},
                                             {"refresh_token", QString::fromStdString(first.refresh)},
                                             {"client_id", QString::fromStdString(OAuthTestServers::client_id(OAuthKind::google))}},
                                            {});
        // The token sent here is already dead in both rows, so a server that read the JSON would
        // say invalid_grant. invalid_request shows that the format was judged first.
        QCOMPARE(json_of(as_json.body).value("error").toString(), QStringLiteral("invalid_request"));
    }

    void stand_in_browser_modes_data()
    {
        QTest::addColumn<StandInBrowser::Mode>("mode");
        QTest::addColumn<bool>("declining_server");
        // The callbacks' shapes: "code" a right one, "declined" state and error only,
        // "wrong state", "two states", "elsewhere".
        QTest::addColumn<QStringList>("callbacks");
        QTest::newRow("follow") << StandInBrowser::Mode::follow << false << QStringList{"code"};
        QTest::newRow("decline") << StandInBrowser::Mode::decline << false << QStringList{"declined"};
        // The browser only follows; the refusal comes from the server, which redirects with an
        // error and no code. The callback has the same shape as when the browser itself declines.
        QTest::newRow("declining server") << StandInBrowser::Mode::follow << true << QStringList{"declined"};
        QTest::newRow("wrong callbacks first") << StandInBrowser::Mode::wrong_callbacks_first << false
                                               << QStringList{"wrong state", "two states", "elsewhere", "code"};
        QTest::newRow("twice") << StandInBrowser::Mode::twice << false << QStringList{"code", "code"};
        QTest::newRow("never") << StandInBrowser::Mode::never << false << QStringList{};
    }
    // Sorts the callbacks that arrived into shapes and compares them, in order, with the list
    // expected for the mode. The callback server's list shows what was sent, the browser's own
    // list that each got an answer.
    void stand_in_browser_modes()
    {
        QFETCH(StandInBrowser::Mode, mode);
        QFETCH(bool, declining_server);
        QFETCH(QStringList, callbacks);
        OAuthTestServers servers;
        servers.set_decline(declining_server);
        CallbackServer callback;
        StandInBrowser browser(servers, mode);
        const std::string challenge = challenge_of(VERIFIER);
        browser.opener()(authorization_url(servers, OAuthKind::dropbox, callback.redirect_uri(), challenge, "s-1"));
        QVERIFY(browser.wait_done(std::chrono::seconds(10)));
        QCOMPARE(browser.problem(), std::string());
        QCOMPARE(browser.opened_urls().size(), std::size_t(1));
        QStringList shapes;
        // The order of the tests matters. The wrong path comes first because that callback has a
        // right state and code; two states come before the comparison with one, which would call
        // them wrong. A target that fits none adds nothing, and the shorter list then fails the
        // comparison.
        for (const std::string& target : callback.targets()) {
            const QUrl url(QString::fromStdString(target));
            const QUrlQuery query(url);
            const QStringList states = query.allQueryItemValues("state");
            if (url.path() != "/callback")
                shapes.append("elsewhere");
            else if (states.size() == 2)
                shapes.append("two states");
            else if (states != QStringList{"s-1"})
                shapes.append("wrong state");
            else if (query.hasQueryItem("code"))
                shapes.append("code");
            else if (query.queryItemValue("error") == "access_denied")
                shapes.append("declined");
        }
        QCOMPARE(shapes, callbacks);
        QCOMPARE(browser.callback_answers().size(), std::size_t(callbacks.size()));
        for (const auto& answer : browser.callback_answers())
            QCOMPARE(answer.status, 200);
    }

    void unavailable_browser_throws_the_clients_failure()
    {
        OAuthTestServers servers;
        StandInBrowser browser(servers, StandInBrowser::Mode::unavailable);
        try {
            browser.opener()("https://www.dropbox.com/oauth2/authorize");
            QFAIL("the opener returned");
        } catch (const cvn::ConnectionError& error) {
            QCOMPARE(error.message(), QStringLiteral("Could not open your browser. Configure a default browser and retry."));
        }
        QVERIFY(browser.opened_urls().empty());
    }

    void authorization_refuses_what_no_service_would_redirect_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("client_id");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        const QString client = QString::fromStdString(OAuthTestServers::client_id(OAuthKind::onedrive));
        QTest::newRow("valid") << REDIRECT << client << "S256" << 302;
        QTest::newRow("other host") << "http://localhost:41234/callback" << client << "S256" << 400;
        QTest::newRow("other path") << "http://127.0.0.1:41234/cb" << client << "S256" << 400;
        QTest::newRow("unregistered client") << REDIRECT << "someone-else" << "S256" << 400;
        // This id is registered, but for Google: ids count per service.
        QTest::newRow("another kind's client")
            << REDIRECT << QString::fromStdString(OAuthTestServers::client_id(OAuthKind::google)) << "S256" << 400;
        QTest::newRow("plain challenge") << REDIRECT << client << "plain" << 400;
    }
    // Starts from a URL that works and changes one value in it, so a 400 can only come from that
    // value. In the valid row the method and client replacements put back what was there, which
    // shows that the URL is good to begin with.
    void authorization_refuses_what_no_service_would_redirect()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, client_id);
        QFETCH(QString, method);
        QFETCH(int, status);
        OAuthTestServers servers;
        Wire wire(servers);
        QString url = authorization_url(servers, OAuthKind::onedrive, redirect, challenge_of(VERIFIER))
                          .replace("code_challenge_method=S256", "code_challenge_method=" + method);
        url.replace(QString::fromStdString(OAuthTestServers::client_id(OAuthKind::onedrive)), client_id);
        // Any tenant segment is served.
        url.replace("/common/", "/contoso.example/");
        const auto answer = wire.get(url);
        QCOMPARE(answer.status, status);
        if (status == 302)
            QVERIFY(QString::fromStdString(answer.header("location")).startsWith(redirect + "?code="));
    }

    void google_client_secret_is_checked_when_registered()
    {
        OAuthTestServers servers;
        servers.register_client(OAuthKind::google, "with-secret", "s3cret");
        Wire wire(servers);
        const auto tokens = servers.issue_tokens(OAuthKind::google, "with-secret");
        const QString token_url = config_of(servers, OAuthKind::google).token_url;
        const auto refresh_with = [&](const QString& secret) {
            return wire.post_form(token_url, {{"grant_type", "refresh_token"},
                                              {"refresh_token", QString::fromStdString(tokens.refresh)},
                                              {"client_id", "with-secret"},
                                              {"client_secret", secret}});
        };
        // The wrong secret goes first and the same token is used again. The 200 after it shows
        // that the secret was the cause and that a refused try does not spend the token.
        QCOMPARE(refresh_with("wrong").status, 400);
        QCOMPARE(refresh_with("s3cret").status, 200);
    }

    void api_calls_need_a_live_token_of_their_kind_data()
    {
        oauth_kind_rows();
    }
    // Tries a listing with no token, with another service's, with a live one, after a forced
    // expiry and after a timed one. The 200 in between shows that the calls themselves are right,
    // so each 401 is about the token.
    void api_calls_need_a_live_token_of_their_kind()
    {
        QFETCH(OAuthKind, kind);
        OAuthTestServers servers;
        Wire wire(servers);
        const OAuthKind other = kind == OAuthKind::dropbox ? OAuthKind::google : OAuthKind::dropbox;
        QCOMPARE(list_first(wire, servers, kind, {}).status, 401);
        QCOMPARE(list_first(wire, servers, kind, servers.issue_tokens(other).access).status, 401);
        const std::string token = servers.issue_tokens(kind).access;
        QCOMPARE(list_first(wire, servers, kind, token).status, 200);
        servers.expire_access_tokens();
        QCOMPARE(list_first(wire, servers, kind, token).status, 401);

        OAuthTestServersOptions short_lived;
        short_lived.access_token_lifetime = std::chrono::milliseconds(100);
        OAuthTestServers expiring(short_lived);
        Wire expiring_wire(expiring);
        // Issued last, because its 100 ms start now. The next listing has to finish within them,
        // and the one after it comes at least 150 ms later, past the end.
        const std::string brief = expiring.issue_tokens(kind).access;
        QCOMPARE(list_first(expiring_wire, expiring, kind, brief).status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        QCOMPARE(list_first(expiring_wire, expiring, kind, brief).status, 401);
    }

    void listings_page_through_every_item_data()
    {
        QTest::addColumn<OAuthKind>("kind");
        QTest::addColumn<int>("expected_pages");
        // 250 items at 200 a page make one page of 200 and one of 50.
        QTest::newRow("onedrive, $top 200") << OAuthKind::onedrive << 2;
        QTest::newRow("google, pageSize 100") << OAuthKind::google << 3;
        // No size is sent for Dropbox; the servers' default of 100 gives 100, 100 and 50, as for
        // Google.
        QTest::newRow("dropbox, pages of 100") << OAuthKind::dropbox << 3;
    }
    void listings_page_through_every_item()
    {
        QFETCH(OAuthKind, kind);
        QFETCH(int, expected_pages);
        OAuthTestServers servers;
        QStringList names;
        for (int i = 0; i < 250; ++i) {
            // Three digits, padded with zeros, make the order of adding also the order by name,
            // "item 000" to "item 249". The full list can then be compared whichever of the two a
            // service lists by.
            names.append(QStringLiteral("item %1").arg(i, 3, 10, QLatin1Char('0')));
            // Odd numbers become folders and even ones files, so the pages hold both, and a
            // listing that dropped or grouped either would fail.
            i % 2 ? servers.add_folder(kind, names.last()) : servers.add_file(kind, names.last(), "x");
        }
        Wire wire(servers);
        int pages = 0;
        QCOMPARE(list_all(wire, servers, kind, servers.issue_tokens(kind).access, {}, pages), names);
        QCOMPARE(pages, expected_pages);
    }

    void listings_show_each_services_fields()
    {
        OAuthTestServers servers;
        servers.add_file(OAuthKind::onedrive, "Docs/a b.txt", "four");
        servers.add_file(OAuthKind::dropbox, "Docs/a b.txt", "four");
        servers.add_file(OAuthKind::google, "a.txt", "four");
        servers.add_native_document("Notes");
        Wire wire(servers);

        const QJsonObject graph = json_of(
            list_first(wire, servers, OAuthKind::onedrive, servers.issue_tokens(OAuthKind::onedrive).access, "Docs").body)
                                      .value("value").toArray()[0].toObject();
        const auto graph_item = *servers.item(OAuthKind::onedrive, "Docs/a b.txt");
        QCOMPARE(graph.value("size").toInt(), 4);
        QVERIFY(graph.contains("file") && !graph.contains("folder"));
        QCOMPARE(graph.value("lastModifiedDateTime").toString(), graph_item.modified);
        QCOMPARE(graph.value("createdDateTime").toString(), graph_item.created);

        const QJsonObject dropbox = json_of(
            list_first(wire, servers, OAuthKind::dropbox, servers.issue_tokens(OAuthKind::dropbox).access, "Docs").body)
                                        .value("entries").toArray()[0].toObject();
        QCOMPARE(dropbox.value(".tag").toString(), QStringLiteral("file"));
        QCOMPARE(dropbox.value("size").toInt(), 4);
        QCOMPARE(dropbox.value("server_modified").toString(), servers.item(OAuthKind::dropbox, "Docs/a b.txt")->modified);

        const QJsonArray drive = json_of(
            list_first(wire, servers, OAuthKind::google, servers.issue_tokens(OAuthKind::google).access).body)
                                     .value("files").toArray();
        // Drive writes the size as a string, where Graph and Dropbox write numbers. toString gives
        // "" for a number, so a size of the wrong type fails here.
        QCOMPARE(drive[0].toObject().value("size").toString(), QStringLiteral("4"));
        QCOMPARE(drive[1].toObject().value("mimeType").toString(), QStringLiteral("application/vnd.google-apps.document"));
        // A native document has no bytes to download and so no size; a size of 0 would look like
        // an empty file.
        QVERIFY(!drive[1].toObject().contains("size"));
    }

    void drive_reads_only_the_connectors_queries_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("matches");
        const QString folder_test = "'root' in parents and name = '%1' and mimeType = "
                                    "'application/vnd.google-apps.folder' and trashed = false";
        QTest::newRow("children") << "'root' in parents and trashed = false" << 200 << 4;
        QTest::newRow("folder by escaped name") << folder_test.arg("it\\'s \\\\ here") << 200 << 2;
        QTest::newRow("no such folder") << folder_test.arg("its") << 200 << 0;
        QTest::newRow("extra spaces") << "'root'  in parents  and trashed = false" << 200 << 4;
        QTest::newRow("unknown escape") << folder_test.arg("a\\x") << 400 << 0;
        QTest::newRow("unterminated") << "'root' in parents and name = 'a" << 400 << 0;
        QTest::newRow("trashed missing") << "'root' in parents" << 400 << 0;
        QTest::newRow("other operator") << "name contains 'it'" << 400 << 0;
        QTest::newRow("other mime") << QString(folder_test).replace("folder'", "document'").arg("x") << 400 << 0;
    }
    void drive_reads_only_the_connectors_queries()
    {
        QFETCH(QString, q);
        QFETCH(int, status);
        QFETCH(int, matches);
        OAuthTestServers servers;
        // Drive keeps duplicate names: two folders and a file of one name.
        servers.add_folder(OAuthKind::google, "it's \\ here");
        servers.add_folder(OAuthKind::google, "it's \\ here");
        servers.add_file(OAuthKind::google, "it's \\ here", "file");
        servers.add_file(OAuthKind::google, "other", "file");
        Wire wire(servers);
        // pageSize=1000 keeps all items on one page, so the size of the array is the number of
        // matches.
        const auto answer = wire.get(servers.endpoints().google_apis + "/drive/v3/files?pageSize=1000&fields=files(id,name)&q="
                                         + QUrl::toPercentEncoding(q),
                                     servers.issue_tokens(OAuthKind::google).access);
        QCOMPARE(answer.status, status);
        if (status == 200)
            QCOMPARE(json_of(answer.body).value("files").toArray().size(), matches);
    }

    // The document is listed by Drive but has no content for alt=media, hence 403. Dropbox answers
    // 409 both for a folder and for a path that does not exist, so the status alone does not tell
    // the two apart.
    void downloads_refuse_what_has_no_bytes()
    {
        OAuthTestServers servers;
        const std::string document = servers.add_native_document("Notes");
        servers.add_folder(OAuthKind::dropbox, "Folder");
        Wire wire(servers);
        const auto drive = wire.get(servers.endpoints().google_apis + "/drive/v3/files/" + QString::fromStdString(document)
                                        + "?alt=media",
                                    servers.issue_tokens(OAuthKind::google).access);
        QCOMPARE(drive.status, 403);
        const std::string token = servers.issue_tokens(OAuthKind::dropbox).access;
        QCOMPARE(download(wire, servers, OAuthKind::dropbox, token, "Folder").status, 409);
        QCOMPARE(download(wire, servers, OAuthKind::dropbox, token, "missing").status, 409);
    }

    void dropbox_argument_may_escape_non_ascii()
    {
        OAuthTestServers servers;
        servers.add_file(OAuthKind::dropbox, QStringLiteral("Ünï.txt"), "bytes");
        Wire wire(servers);
        // A raw string literal, so the backslashes reach the server as JSON escapes and the header
        // is pure ASCII. The server has to decode them to find Ünï.txt.
        const std::string escaped = R"({"path":"/\u00dcn\u00ef.txt"})";
        const auto answer = wire.send("POST", servers.endpoints().dropbox_content + "/2/files/download", {},
                                      servers.issue_tokens(OAuthKind::dropbox).access, {{"Dropbox-API-Arg", escaped}});
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, std::string("bytes"));
        const std::string result = answer.header("dropbox-api-result");
        QVERIFY2(result.find(R"(\u00dcn\u00ef.txt)") != std::string::npos, result.c_str());
        QCOMPARE(servers.requests().back().header("Dropbox-API-Arg"), escaped);
    }

    void a_fault_answers_the_nth_page_of_its_kind_only_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("location");
        QTest::newRow("401") << 401 << std::string();
        QTest::newRow("503") << 503 << std::string();
        QTest::newRow("302") << 302 << std::string("https://elsewhere.test/");
    }
    // Arms a fault for the second OneDrive listing, then sends one Dropbox listing and three
    // OneDrive ones. Only the middle of the three may be hit; were Dropbox counted, it would be
    // the first.
    void a_fault_answers_the_nth_page_of_its_kind_only()
    {
        QFETCH(int, status);
        QFETCH(std::string, location);
        OAuthTestServers servers;
        for (int i = 0; i < 3; ++i)
            servers.add_file(OAuthKind::onedrive, QStringLiteral("f%1").arg(i), "x");
        servers.fail({.kind = OAuthKind::onedrive, .api = OAuthApi::listing, .nth = 2}, status, R"({"error":{}})",
                     location.empty() ? cvn::test::OAuthHeaderList{}
                                      : cvn::test::OAuthHeaderList{{"Location", location}});
        Wire wire(servers);
        const std::string token = servers.issue_tokens(OAuthKind::onedrive).access;
        // The same first page is asked for three times. Faults count requests, not positions in a
        // listing, so no next link has to be followed.
        const QString page = servers.endpoints().graph + "/v1.0/me/drive/root/children?$top=1";
        // Another kind's listing is not counted.
        QCOMPARE(list_first(wire, servers, OAuthKind::dropbox, servers.issue_tokens(OAuthKind::dropbox).access).status, 200);
        QCOMPARE(wire.get(page, token).status, 200);
        const auto failed = wire.get(page, token);
        QCOMPARE(failed.status, status);
        QCOMPARE(failed.header("location"), location);
        QCOMPARE(wire.get(page, token).status, 200);
    }

    void continuations_can_be_overridden_data()
    {
        oauth_kind_rows();
    }
    // One file makes a listing of one page, so each further page comes from the override.
    void continuations_can_be_overridden()
    {
        QFETCH(OAuthKind, kind);
        OAuthTestServers servers;
        servers.add_file(kind, "only", "x");
        Wire wire(servers);
        const std::string token = servers.issue_tokens(kind).access;
        int pages = 0;
        // A count of 1000 keeps the fault armed for all requests of the loop; with the default of
        // 1 only the first page would be changed.
        servers.override_next({.kind = kind, .api = OAuthApi::listing, .count = 1000}, NextOverride::same_again);
        // Stops at the limit: five pages read with one name each, and pages at 6 because the loop
        // ran out.
        QCOMPARE(list_all(wire, servers, kind, token, {}, pages, 5).size(), 5);
        QCOMPARE(pages, 6);
        servers.clear_faults();
        servers.override_next({.kind = kind, .api = OAuthApi::listing, .count = 1000}, NextOverride::endless_new);
        QCOMPARE(list_all(wire, servers, kind, token, {}, pages, 5), QStringList(5, "only"));
        servers.clear_faults();
        QCOMPARE(list_all(wire, servers, kind, token, {}, pages), QStringList{"only"});
        QCOMPARE(pages, 1);
    }

    // The listing fits on one page and would have no next link by itself; the override adds one
    // that leads to a foreign host.
    void graph_next_link_can_point_anywhere()
    {
        OAuthTestServers servers;
        servers.add_file(OAuthKind::onedrive, "only", "x");
        servers.override_next({.kind = OAuthKind::onedrive, .api = OAuthApi::listing}, std::string("https://elsewhere.test/next"));
        Wire wire(servers);
        const auto answer = list_first(wire, servers, OAuthKind::onedrive, servers.issue_tokens(OAuthKind::onedrive).access);
        QCOMPARE(json_of(answer.body).value("@odata.nextLink").toString(), QStringLiteral("https://elsewhere.test/next"));
    }

    // Goes through broken replies one after another on the same servers. Each fault has the
    // default count of 1 and hits one matching request only, so the last download arrives whole
    // without clear_faults.
    void broken_answers_reach_the_client()
    {
        OAuthTestServers servers;
        servers.add_file(OAuthKind::google, "file", QByteArray(1000, 'f'));
        Wire wire(servers);
        const std::string token = servers.issue_tokens(OAuthKind::google).access;
        servers.replace_body({.kind = OAuthKind::google, .api = OAuthApi::listing}, "{\"files\": [");
        const auto malformed = list_first(wire, servers, OAuthKind::google, token);
        QCOMPARE(malformed.status, 200);
        QCOMPARE(malformed.body, std::string("{\"files\": ["));

        // 1000 bytes are announced and 100 sent, so the transport sees the connection end too
        // early and throws; it must not pass the part off as the file.
        servers.short_body({.kind = OAuthKind::google, .api = OAuthApi::download}, 100);
        QVERIFY_THROWS_EXCEPTION(cvn::s3::TransportError, download(wire, servers, OAuthKind::google, token, "file"));
        servers.drop_connection({.kind = OAuthKind::google, .api = OAuthApi::token});
        QVERIFY_THROWS_EXCEPTION(cvn::s3::TransportError, refresh(wire, servers, OAuthKind::google, "any"));
        QCOMPARE(servers.requests().back().status, 0);
        QCOMPARE(download(wire, servers, OAuthKind::google, token, "file").body, std::string(1000, 'f'));
    }

    void slow_answers_take_their_time_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("delay") << "delay";
        QTest::newRow("stall") << "stall";
        QTest::newRow("pace") << "pace";
    }
    // Each row slows the download by another means and checks two things: that it took the time,
    // and that the bytes are still complete and in order.
    void slow_answers_take_their_time()
    {
        QFETCH(QString, fault);
        OAuthTestServers servers;
        servers.add_generated_file(OAuthKind::dropbox, "big", 200000);
        const OAuthSelector downloads{.kind = OAuthKind::dropbox, .api = OAuthApi::download};
        if (fault == "delay")
            servers.delay(downloads, std::chrono::milliseconds(400));
        else if (fault == "stall")
            servers.stall_body(downloads, 1000, std::chrono::milliseconds(400));
        else
            servers.pace(downloads, 400000);  // half a second for the file
        Wire wire(servers);
        QElapsedTimer timer;
        timer.start();
        const auto answer = download(wire, servers, OAuthKind::dropbox, servers.issue_tokens(OAuthKind::dropbox).access, "big");
        // Delay and stall take 400 ms and pacing 200000 / 400000 = 0.5 s, so 380 ms leaves some
        // play for timers while a fault that did nothing would still show.
        QVERIFY2(timer.elapsed() >= 380, QByteArray::number(timer.elapsed()));
        QCOMPARE(QCryptographicHash::hash(QByteArray::fromStdString(answer.body), QCryptographicHash::Sha256).toHex(),
                 servers.sha256_of(OAuthKind::dropbox, "big"));
    }

    void downloads_answer_the_seeded_bytes_data() { oauth_kind_rows(); }
    void downloads_answer_the_seeded_bytes()
    {
        QFETCH(OAuthKind, kind);
        OAuthTestServers servers;
        // A folder, a space and a non-ASCII letter try each way of naming the file:
        // percent-encoded in the path for Graph, as JSON in a header for Dropbox, and through the
        // id look-up for Drive.
        const QString path = QStringLiteral("Docs/große Datei.bin");
        // 3 MiB and 7 bytes, 3145735 in all, is no multiple of a usual buffer size, so the last
        // piece is a partial one and a wrong offset would change the digest.
        servers.add_generated_file(kind, path, 3 * 1024 * 1024 + 7);
        Wire wire(servers);
        const auto answer = download(wire, servers, kind, servers.issue_tokens(kind).access, path);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body.size(), std::size_t(3 * 1024 * 1024 + 7));
        QCOMPARE(QCryptographicHash::hash(QByteArray::fromStdString(answer.body), QCryptographicHash::Sha256).toHex(),
                 servers.sha256_of(kind, path));
        // Graph's download host takes the URL as the permission: no token went there.
        for (const auto& request : servers.requests()) {
            if (request.host == cvn::test::GRAPH_DOWNLOAD_HOST)
                QVERIFY(!request.has_header("authorization"));
        }
    }
};

// The moc output included below has to come after the class, whose meta-object it defines;
// Q_OBJECT in a .cpp file needs it to link.
CVN_TEST_MAIN(TestOAuthTestServers)
#include "tst_oauth_test_servers.moc"
