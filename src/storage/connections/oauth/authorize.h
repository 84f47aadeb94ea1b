// The browser sign-in of an OAuth drive: authorization code with PKCE and a
// loopback redirect, then the code exchanged for tokens.
#pragma once

#include "storage/connections/connection_fields.h"
#include "storage/connections/oauth/oauth_options.h"
#include "storage/operation_context.h"

namespace cvn {

namespace s3 {
class HttpTransport;
}

inline constexpr char AUTHORIZATION_CANCELLED[] = "Cloud authorization cancelled.";
inline constexpr char AUTHORIZATION_DECLINED[] = "Authorization was declined or timed out. Retry browser sign-in.";

// Signs in through the browser and returns `credentials` with the new access
// token and, when one came back, the new refresh token. Blocks until done;
// run on a worker thread. Throws ConnectionError with AUTHORIZATION_CANCELLED
// after a cancel through `context` (within CALLBACK_POLL_INTERVAL),
// AUTHORIZATION_DECLINED without a code by `options.sign_in_wait`, NO_ACCESS_TOKEN
// (both "Sign-in required") without an access token usable_token takes (a
// refresh token it refuses is not kept), and what
// request_json and the browser throw; std::system_error when the loopback
// port cannot be had, before the browser opens.
ConnectionSecrets authorize(const ConnectionFields& settings, const ConnectionSecrets& credentials,
                            const OperationContext& context, const OAuthOptions& options,
                            s3::HttpTransport& transport);

}  // namespace cvn
