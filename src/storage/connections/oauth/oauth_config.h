// Where an OAuth drive signs in and what it asks for, by kind.
#pragma once

#include "storage/connections/connection_fields.h"
#include "storage/connections/oauth/oauth_endpoints.h"

#include <QString>

namespace cvn {

inline constexpr char INVALID_TENANT[] = "Enter a valid Microsoft tenant ID or common/consumers/organizations.";

struct OAuthConfig {
    QString authorization_url;
    QString token_url;
    QString scope;
};

// The connection's tenant, "common" when empty. Throws ConnectionError with
// INVALID_TENANT unless it is a named audience or letters, digits, "." and
// "-" other than "." and "..", which would step out of the sign-in path.
QString checked_tenant(const ConnectionFields& settings);

// OneDrive's and Google Drive's endpoints and scope; any other kind gets
// Dropbox's. Throws ConnectionError for a OneDrive tenant checked_tenant refuses.
OAuthConfig oauth_config(const ConnectionFields& settings, const OAuthEndpoints& endpoints);

}  // namespace cvn
