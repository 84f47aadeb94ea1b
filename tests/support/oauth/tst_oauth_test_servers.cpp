// The OAuth test servers seen over the project's own transport: sign-in codes
// bound by PKCE and spent once, refresh tokens that rotate and can be revoked,
// Bearer checks, paging and downloads of all three services, and the faults.
#include "cvn/s3/s3_http.h"
#include "storage/connections/connection_fields.h"
#include "storage/connections/oauth/oauth_config.h"
#include "support/fixtures/test_main.h"
#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/stand_in_browser.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <thread>

using cvn::test::NextOverride;
using cvn::test::OAuthApi;
using cvn::test::OAuthKind;
using cvn::test::OAuthSelector;
using cvn::test::OAuthTestServers;
using cvn::test::OAuthTestServersOptions;
using cvn::test::StandInBrowser;

Q_DECLARE_METATYPE(OAuthKind)

namespace {

// A verifier of the length a client makes, and its S256 challenge.
const std::string VERIFIER(86, 'v');
const QString REDIRECT = QStringLiteral("http://127.0.0.1:41234/callback");

std::string challenge_of(const std::string& verifier)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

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
        QUrlQuery form;
        for (const auto& [name, value] : fields)
            form.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                              QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return send("POST", url, form.toString(QUrl::FullyEncoded).toStdString(), {},
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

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
    const auto answer = wire.get(authorization_url(servers, kind, redirect, challenge_of(VERIFIER)));
    const QUrl location(QString::fromStdString(answer.header("location")));
    return QUrlQuery(location).queryItemValue("code").toStdString();
}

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
        return wire.get(endpoints.graph
                            + (folder.isEmpty() ? QStringLiteral("/v1.0/me/drive/root/children?$top=200")
                                                : "/v1.0/me/drive/root:/" + QUrl::toPercentEncoding(folder, "/")
                                                      + ":/children?$top=200"),
                        token);
    case OAuthKind::dropbox:
        return wire.post_json(endpoints.dropbox_api + "/2/files/list_folder",
                              {{"path", folder.isEmpty() ? QString() : "/" + folder}, {"recursive", false}}, token);
    case OAuthKind::google:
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
    QStringList names;
    cvn::s3::HttpResponse answer = list_first(wire, servers, kind, token, folder);
    const cvn::OAuthEndpoints endpoints = servers.endpoints();
    for (pages = 1; pages <= max_pages; ++pages) {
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
        const auto item = wire.get(endpoints.graph + "/v1.0/me/drive/root:/" + QUrl::toPercentEncoding(path, "/") + ":",
                                   token);
        return wire.get(json_of(item.body).value("@microsoft.graph.downloadUrl").toString());
    }
    case OAuthKind::dropbox: {
        const QJsonObject argument{{"path", "/" + path}};
        return wire.send("POST", endpoints.dropbox_content + "/2/files/download", {}, token,
                         {{"Dropbox-API-Arg", QJsonDocument(argument).toJson(QJsonDocument::Compact).toStdString()}});
    }
    case OAuthKind::google:
        return wire.get(endpoints.google_apis + "/drive/v3/files/"
                            + QString::fromStdString(servers.item(kind, path)->id) + "?alt=media",
                        token);
    }
    return {};
}

void add_kinds()
{
    QTest::addColumn<OAuthKind>("kind");
    QTest::newRow("onedrive") << OAuthKind::onedrive;
    QTest::newRow("google") << OAuthKind::google;
    QTest::newRow("dropbox") << OAuthKind::dropbox;
}

// A client's loopback callback: answers as the connector does and keeps what came.
class CallbackServer {
public:
    CallbackServer()
    {
        server_.Get("/callback", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            codes_.push_back(request.get_param_value("code"));
            response.set_content("Return to Corvane.", "text/plain; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~CallbackServer()
    {
        server_.stop();
        thread_.join();
    }
    QString redirect_uri() const { return QStringLiteral("http://127.0.0.1:%1/callback").arg(port_); }
    std::vector<std::string> codes() const
    {
        std::lock_guard lock(mutex_);
        return codes_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> codes_;
};

}  // namespace

class TestOAuthTestServers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void browser_sign_in_gives_working_tokens_data() { add_kinds(); }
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
    void codes_are_bound_single_use_and_short_lived()
    {
        QFETCH(QString, case_name);
        OAuthTestServersOptions options;
        options.code_lifetime = std::chrono::milliseconds(case_name == "expired" ? 50 : 60000);
        OAuthTestServers servers(options);
        Wire wire(servers);
        const std::string code = code_for(wire, servers, OAuthKind::onedrive);
        QVERIFY(!code.empty());
        cvn::s3::HttpResponse answer;
        if (case_name == "wrong verifier") {
            answer = exchange(wire, servers, OAuthKind::onedrive, code, std::string(86, 'w'));
        } else if (case_name == "other redirect") {
            answer = exchange(wire, servers, OAuthKind::onedrive, code, VERIFIER, "http://127.0.0.1:41235/callback");
        } else if (case_name == "used twice") {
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
        const std::string live = rotate ? body.value("refresh_token").toString().toStdString() : first.refresh;
        servers.revoke_refresh_token(live);
        const auto revoked = refresh(wire, servers, OAuthKind::google, live);
        QCOMPARE(revoked.status, 400);
        QCOMPARE(json_of(revoked.body).value("error").toString(), QStringLiteral("invalid_grant"));
        QCOMPARE(servers.refreshes(), 3);
    }

    void downloads_answer_the_seeded_bytes_data() { add_kinds(); }
    void downloads_answer_the_seeded_bytes()
    {
        QFETCH(OAuthKind, kind);
        OAuthTestServers servers;
        const QString path = QStringLiteral("Docs/große Datei.bin");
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

CVN_TEST_MAIN(TestOAuthTestServers)
#include "tst_oauth_test_servers.moc"
