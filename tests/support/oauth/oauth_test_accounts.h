// The sign-in side of the OAuth test servers: registered clients, the codes
// authorizations hand out and the tokens exchanged for them. Not locked itself:
// the servers call it under their own lock.
#pragma once

#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/oauth_test_wire.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace cvn::test::oauth {

using SteadyClock = std::chrono::steady_clock;

class OAuthTestAccounts {
public:
    explicit OAuthTestAccounts(const OAuthTestServersOptions& options);

    void register_client(OAuthKind kind, const std::string& client_id, const std::string& client_secret);
    // The authorization page: a 302 back to the redirect URI with a new code (or
    // the decline), a 400 page for a request no service would redirect.
    OAuthAnswer authorize(OAuthKind kind, const OAuthRequest& request);
    // The token endpoint: grant_type authorization_code or refresh_token.
    OAuthAnswer token(OAuthKind kind, const OAuthRequest& request);
    OAuthTokens issue_tokens(OAuthKind kind, const std::string& client_id, bool with_refresh = true);
    // True when the Authorization header holds a live access token of this kind.
    bool authorized(OAuthKind kind, const std::string& authorization) const;
    void expire_access_tokens();
    void revoke_refresh_token(const std::string& refresh_token);

    void set_decline(bool decline) { decline_ = decline; }
    void set_rotate(bool rotate) { rotate_ = rotate; }
    int code_exchanges() const { return code_exchanges_; }
    int refreshes() const { return refreshes_; }
    const std::vector<OAuthAuthorization>& authorizations() const { return authorizations_; }

private:
    struct Client {
        OAuthKind kind;
        std::string secret;
    };
    struct Code {
        OAuthKind kind;
        std::string client_id;
        std::string redirect_uri;
        std::string challenge;
        SteadyClock::time_point expires;
        bool offline = false;  // a refresh token comes with the access token
    };
    struct Access {
        OAuthKind kind;
        SteadyClock::time_point expires;
    };
    struct Refresh {
        OAuthKind kind;
        std::string client_id;
    };

    // "" when the client may use the token endpoint, else the error code.
    const char* client_refusal(OAuthKind kind, const Fields& form) const;
    OAuthAnswer exchange_code(OAuthKind kind, const Fields& form);
    OAuthAnswer refresh(OAuthKind kind, const Fields& form);
    OAuthAnswer token_answer(const OAuthTokens& tokens) const;

    std::chrono::milliseconds code_lifetime_;
    std::chrono::milliseconds access_lifetime_;
    bool decline_;
    bool rotate_;
    std::map<std::string, Client> clients_;
    std::map<std::string, Code> codes_;
    std::map<std::string, Access> access_tokens_;
    std::map<std::string, Refresh> refresh_tokens_;
    std::vector<OAuthAuthorization> authorizations_;
    int code_exchanges_ = 0;
    int refreshes_ = 0;
};

}  // namespace cvn::test::oauth
