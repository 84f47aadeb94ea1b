/*
 * Plays the sign-in side of the three services in memory, with random strings as the keys to
 * everything it hands out. A client must be registered before authorize() gives it a code, which
 * remembers the client, redirect URI and PKCE challenge of that request. token() trades the code,
 * or later a refresh token, for an access token, and authorized() checks that token on the content
 * calls. Expiry is measured on the steady clock, so changes to the system time do not affect it.
 */
#include "support/oauth/oauth_test_accounts.h"

#include "support/s3/s3_test_wire.h"

#include <algorithm>

namespace cvn::test::oauth {
namespace {

constexpr std::size_t CODE_BYTES = 24;
constexpr std::size_t TOKEN_BYTES = 32;
// An S256 challenge is a SHA-256 hash in unpadded base64url: 256 bits at 6 bits a character need
// 43 characters.
constexpr int S256_CHALLENGE_LENGTH = 43;

// "http://127.0.0.1:<port>/callback", nothing more.
bool loopback_callback(const std::string& uri)
{
    static constexpr std::string_view start = "http://127.0.0.1:";
    static constexpr std::string_view end = "/callback";
    // The size must exceed both fixed parts together, so at least one character is left for the
    // port and the subtraction below cannot wrap.
    if (uri.size() <= start.size() + end.size() || !uri.starts_with(start) || !uri.ends_with(end))
        return false;
    const std::string port = uri.substr(start.size(), uri.size() - start.size() - end.size());
    return port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the authorization asked for a refresh token, each service its own way.
bool asks_offline(OAuthKind kind, const OAuthRequest& request)
{
    switch (kind) {
    case OAuthKind::onedrive: {
        // The added spaces make this a whole-word match: "offline_access" is found at either end
        // of the list, but not inside a longer scope name.
        const std::string scope = " " + request.param("scope") + " ";
        return scope.find(" offline_access ") != std::string::npos;
    }
    case OAuthKind::google: return request.param("access_type") == "offline";
    case OAuthKind::dropbox: return request.param("token_access_type") == "offline";
    }
    return false;
}

// Expects a URI without a query, since the first field is always joined with '?'. A code and a
// state give "/callback?code=...&state=...".
std::string with_query(const std::string& uri, const Fields& fields)
{
    std::string out = uri;
    char separator = '?';
    for (const auto& [name, value] : fields) {
        out += separator + name + '=' + s3::uri_encode(value, false);
        separator = '&';
    }
    return out;
}

}  // namespace

OAuthTestAccounts::OAuthTestAccounts(const OAuthTestServersOptions& options)
    : code_lifetime_(options.code_lifetime)
    , access_lifetime_(options.access_token_lifetime)
    , decline_(options.decline)
    , rotate_(options.rotate_refresh_tokens)
{
}

void OAuthTestAccounts::register_client(OAuthKind kind, const std::string& client_id, const std::string& client_secret)
{
    clients_[client_id] = {kind, client_secret};
}

OAuthAnswer OAuthTestAccounts::authorize(OAuthKind kind, const OAuthRequest& request)
{
    // The status starts as 400 and becomes 302 once the request proves valid, so refused requests
    // are recorded too.
    OAuthAuthorization record{kind, request.raw_path, request.query, 400};
    const std::string client_id = request.param("client_id");
    const std::string redirect_uri = request.param("redirect_uri");
    const std::string state = request.param("state");
    const std::string challenge = request.param("code_challenge");
    const auto client = clients_.find(client_id);
    // The test for a known client must stay first, as the next one dereferences the iterator.
    // Counting the fields refuses a request that repeats client_id or redirect_uri.
    const bool valid = client != clients_.end() && client->second.kind == kind
        && field_count(request.query, "client_id") == 1 && field_count(request.query, "redirect_uri") == 1
        && request.param("response_type") == "code" && request.param("code_challenge_method") == "S256"
        && challenge.size() == S256_CHALLENGE_LENGTH && loopback_callback(redirect_uri) && !state.empty();
    if (!valid) {
        authorizations_.push_back(std::move(record));
        return OAuthAnswer::text(400, "The sign-in request is invalid.");
    }
    record.status = 302;
    authorizations_.push_back(std::move(record));
    // A decline is still recorded as a 302, but no code is stored. The state goes back with it so
    // the client can match the answer to its request.
    if (decline_)
        return OAuthAnswer::redirect(with_query(redirect_uri, {{"error", "access_denied"}, {"state", state}}));
    const std::string code = random_token(CODE_BYTES);
    // Everything exchange_code later compares is fixed here, including whether a refresh token was
    // asked for, since the token request does not say so again.
    codes_[code] = {kind, client_id, redirect_uri, challenge, SteadyClock::now() + code_lifetime_,
                    asks_offline(kind, request)};
    return OAuthAnswer::redirect(with_query(redirect_uri, {{"code", code}, {"state", state}}));
}

OAuthAnswer OAuthTestAccounts::token(OAuthKind kind, const OAuthRequest& request)
{
    // The services read token requests as forms only.
    if (!request.header("content-type").starts_with("application/x-www-form-urlencoded"))
        return token_error("invalid_request");
    const Fields form = request.form();
    const std::string grant = field(form, "grant_type");
    if (grant == "authorization_code") {
        // Counted before any check, so refused attempts are included; the same holds for
        // refreshes.
        ++code_exchanges_;
        return exchange_code(kind, form);
    }
    if (grant == "refresh_token") {
        ++refreshes_;
        return refresh(kind, form);
    }
    return token_error("unsupported_grant_type");
}

// A client registered for another service counts as unknown. The secret is compared only for
// Google, and only if one was registered.
const char* OAuthTestAccounts::client_refusal(OAuthKind kind, const Fields& form) const
{
    const auto client = clients_.find(field(form, "client_id"));
    if (client == clients_.end() || client->second.kind != kind)
        return "invalid_client";
    if (kind == OAuthKind::google && !client->second.secret.empty()
        && field(form, "client_secret") != client->second.secret)
        return "invalid_client";
    return "";
}

OAuthAnswer OAuthTestAccounts::exchange_code(OAuthKind kind, const Fields& form)
{
    // An empty string means no refusal, so its first character is tested. As this comes before the
    // code is looked up, a refused client leaves the code unspent.
    if (const char* refusal = client_refusal(kind, form); *refusal)
        return token_error(refusal);
    const auto found = codes_.find(field(form, "code"));
    if (found == codes_.end())
        return token_error("invalid_grant");
    // Single use: a failed exchange spends the code too.
    const Code code = found->second;
    // The entry is copied first because erasing it invalidates the iterator.
    codes_.erase(found);
    // A code is already dead at the exact moment of its expiry. Hashing the verifier must
    // reproduce the challenge, which ties the exchange to whoever began the sign-in.
    if (code.kind != kind || code.client_id != field(form, "client_id")
        || code.redirect_uri != field(form, "redirect_uri") || SteadyClock::now() >= code.expires
        || s256_challenge(field(form, "code_verifier")) != code.challenge)
        return token_error("invalid_grant");
    return token_answer(issue_tokens(kind, code.client_id, code.offline));
}

OAuthAnswer OAuthTestAccounts::refresh(OAuthKind kind, const Fields& form)
{
    if (const char* refusal = client_refusal(kind, form); *refusal)
        return token_error(refusal);
    const std::string given = field(form, "refresh_token");
    const auto found = refresh_tokens_.find(given);
    if (found == refresh_tokens_.end() || found->second.kind != kind
        || found->second.client_id != field(form, "client_id"))
        return token_error("invalid_grant");
    const std::string client_id = found->second.client_id;
    // Without rotation the answer has no refresh token and the client keeps using the old one.
    // With rotation the old one is removed and a new one takes its place, so using the old one
    // again gives invalid_grant.
    if (!rotate_)
        return token_answer(issue_tokens(kind, client_id, false));
    refresh_tokens_.erase(found);
    return token_answer(issue_tokens(kind, client_id, true));
}

// Stores what it issues, so the tokens work at once. Being public, it also gives tokens without
// going through a sign-in.
OAuthTokens OAuthTestAccounts::issue_tokens(OAuthKind kind, const std::string& client_id, bool with_refresh)
{
    OAuthTokens tokens;
    tokens.access = random_token(TOKEN_BYTES);
    access_tokens_[tokens.access] = {kind, SteadyClock::now() + access_lifetime_};
    if (with_refresh) {
        tokens.refresh = random_token(TOKEN_BYTES);
        refresh_tokens_[tokens.refresh] = {kind, client_id};
    }
    return tokens;
}

OAuthAnswer OAuthTestAccounts::token_answer(const OAuthTokens& tokens) const
{
    // expires_in is in whole seconds, rounded down: a lifetime of 1500 ms is reported as 1.
    QJsonObject body{{"access_token", QString::fromStdString(tokens.access)},
                     {"token_type", "Bearer"},
                     {"expires_in", static_cast<qint64>(std::chrono::duration_cast<std::chrono::seconds>(access_lifetime_).count())}};
    if (!tokens.refresh.empty())
        body.insert("refresh_token", QString::fromStdString(tokens.refresh));
    return OAuthAnswer::json(body);
}

// The scheme is matched exactly, including case and the single space. Expired tokens stay in the
// map and are refused by the time check.
bool OAuthTestAccounts::authorized(OAuthKind kind, const std::string& authorization) const
{
    static constexpr std::string_view scheme = "Bearer ";
    if (!authorization.starts_with(scheme))
        return false;
    const auto found = access_tokens_.find(authorization.substr(scheme.size()));
    return found != access_tokens_.end() && found->second.kind == kind && SteadyClock::now() < found->second.expires;
}

void OAuthTestAccounts::expire_access_tokens()
{
    // Refresh tokens are kept, so a client can recover by refreshing.
    access_tokens_.clear();
}

void OAuthTestAccounts::revoke_refresh_token(const std::string& refresh_token)
{
    refresh_tokens_.erase(refresh_token);
}

}  // namespace cvn::test::oauth
