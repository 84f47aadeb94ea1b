/*
 * Runs one browser sign-in from start to finish on the calling thread. It starts a loopback
 * server, sends the browser to the provider's page with a state and a PKCE challenge, and blocks
 * until the callback, a cancel or the deadline. The code from the callback is then exchanged for
 * tokens at the provider's token address. The state ties the callback to this sign-in, and the
 * verifier behind the challenge ties the code exchange to it, so both are made anew on each call.
 */
#include "storage/connections/oauth/authorize.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/oauth/access_token.h"
#include "storage/connections/oauth/oauth_callback_server.h"
#include "storage/connections/oauth/oauth_config.h"
#include "storage/connections/oauth/pkce.h"
#include "storage/connections/oauth/request_json.h"
#include "storage/connections/oauth/system_browser.h"

#include <QJsonValue>

namespace cvn {
namespace {

quint16 loopback_port(const QString& kind)
{
    // Dropbox only redirects to the address registered with the app.
    return kind == u"onedrive" || kind == u"google" ? 0 : DROPBOX_REDIRECT_PORT;
}

QString authorization_address(const QString& kind, const OAuthConfig& config, const QString& client_id,
                              const QString& redirect_uri, const QString& state, const QString& challenge)
{
    FormFields parameters{{"client_id", client_id},
                          {"response_type", "code"},
                          {"redirect_uri", redirect_uri},
                          {"scope", config.scope},
                          {"state", state},
                          {"code_challenge", challenge},
                          {"code_challenge_method", "S256"}};
    // Google issues a refresh token only for offline access, and on a repeated sign-in only when
    // consent is asked again. OneDrive needs no extra parameter because its scope already holds
    // offline_access.
    if (kind == u"google")
        parameters << qMakePair(QStringLiteral("access_type"), QStringLiteral("offline"))
                   << qMakePair(QStringLiteral("prompt"), QStringLiteral("consent"));
    else if (kind != u"onedrive")
        parameters << qMakePair(QStringLiteral("token_access_type"), QStringLiteral("offline"));
    // The '?' is right only while the authorization addresses in oauth_config carry no query of
    // their own.
    return config.authorization_url + u'?' + QString::fromLatin1(form_encoded(parameters));
}

// The answer's token when it is one a header can carry, else empty.
QString token_of(const QJsonValue& value)
{
    // A missing or non-string value becomes an empty string here, which usable_token refuses like
    // a malformed token.
    const QString token = value.toString();
    return usable_token(token) ? token : QString();
}

[[noreturn]] void sign_in_required(const char* message)
{
    throw ConnectionError(QString::fromLatin1(message), QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
}

}  // namespace

ConnectionSecrets authorize(const ConnectionFields& settings, const ConnectionSecrets& credentials,
                            const OperationContext& context, const OAuthOptions& options,
                            s3::HttpTransport& transport)
{
    const QString kind = settings.value(QStringLiteral("provider"));
    const QString client_id = settings.value(QStringLiteral("client_id"));
    const OAuthConfig config = oauth_config(settings, options.endpoints);
    const QString verifier = pkce_verifier();
    const QString state = sign_in_state();
    // The server has to listen before the address is built: with port 0 the real port is known
    // only after the bind, and the redirect address must name it.
    OAuthCallbackServer server(state, loopback_port(kind));
    const QString redirect_uri = server.redirect_uri();
    const QString address =
        authorization_address(kind, config, client_id, redirect_uri, state, pkce_challenge(verifier));

    const auto deadline = std::chrono::steady_clock::now() + options.sign_in_wait;
    const auto cancelled = [&context] { return context.is_cancelled(); };
    // Checked before the browser opens, so a sign-in cancelled early shows no page.
    if (cancelled())
        throw ConnectionError(QString::fromLatin1(AUTHORIZATION_CANCELLED));
    if (options.open_browser)
        options.open_browser(address);
    else
        open_in_system_browser(address);
    const std::optional<AuthorizationCallback> callback = server.wait(cancelled, deadline);
    // The wait returns nothing after a cancel as well as after a timeout. Asking again first keeps
    // a cancel from being reported as a declined sign-in.
    if (cancelled())
        throw ConnectionError(QString::fromLatin1(AUTHORIZATION_CANCELLED));
    if (!callback || !callback->code)
        sign_in_required(AUTHORIZATION_DECLINED);

    // The redirect address must equal the one sent to the authorization page, or the service
    // refuses the code.
    FormFields form{{"grant_type", "authorization_code"},
                    {"code", *callback->code},
                    {"client_id", client_id},
                    {"redirect_uri", redirect_uri},
                    {"code_verifier", verifier}};
    const QString client_secret = credentials.value(QStringLiteral("client_secret"));
    if (kind == u"google" && !client_secret.isEmpty())
        form << qMakePair(QStringLiteral("client_secret"), client_secret);
    const QJsonObject answer = request_json(transport, config.token_url, form, {}, context);

    const QString access_token = token_of(answer.value(QStringLiteral("access_token")));
    if (access_token.isEmpty())
        sign_in_required(NO_ACCESS_TOKEN);
    // Starting from the old credentials keeps an earlier refresh token when the answer brings no
    // usable one.
    ConnectionSecrets signed_in = credentials;
    signed_in.insert(QStringLiteral("access_token"), access_token);
    const QString refresh_token = token_of(answer.value(QStringLiteral("refresh_token")));
    if (!refresh_token.isEmpty())
        signed_in.insert(QStringLiteral("refresh_token"), refresh_token);
    return signed_in;
}

}  // namespace cvn
