/*
 * Picks the sign-in address, token address and scope for a drive from its provider setting and the
 * configured hosts. Only OneDrive puts user input into an address, so its tenant is checked before
 * the path is built.
 */
#include "storage/connections/oauth/oauth_config.h"

#include "storage/connections/connection_error.h"

#include <algorithm>

namespace cvn {
namespace {

// Spelled out as ASCII ranges because QChar's own letter test would also take letters such as "ü".
bool is_tenant_character(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
        || c == u'-';
}

}  // namespace

QString checked_tenant(const ConnectionFields& settings)
{
    const QString tenant = settings.value(QStringLiteral("tenant")).trimmed();
    if (tenant.isEmpty())
        return QStringLiteral("common");
    // Slashes, '?' and '%' fail the character test, so the tenant stays one path segment.
    const bool valid = tenant != u"." && tenant != u".."
        && std::all_of(tenant.begin(), tenant.end(), is_tenant_character);
    if (!valid)
        throw ConnectionError(QString::fromLatin1(INVALID_TENANT));
    return tenant;
}

OAuthConfig oauth_config(const ConnectionFields& settings, const OAuthEndpoints& endpoints)
{
    const QString kind = settings.value(QStringLiteral("provider"));
    if (kind == u"onedrive") {
        // With an empty tenant the path becomes "/common/oauth2/v2.0/", to which "authorize" or
        // "token" is added.
        const QString base =
            endpoints.microsoft_login + u'/' + checked_tenant(settings) + QStringLiteral("/oauth2/v2.0/");
        return {base + QStringLiteral("authorize"), base + QStringLiteral("token"),
                QStringLiteral("Files.Read offline_access")};
    }
    if (kind == u"google")
        return {endpoints.google_accounts + QStringLiteral("/o/oauth2/v2/auth"),
                endpoints.google_token + QStringLiteral("/token"),
                QStringLiteral("https://www.googleapis.com/auth/drive.readonly")};
    // Also reached when the provider is missing or unknown, matching the fallback in
    // authorize.cpp.
    return {endpoints.dropbox_web + QStringLiteral("/oauth2/authorize"),
            endpoints.dropbox_api + QStringLiteral("/oauth2/token"),
            QStringLiteral("files.metadata.read files.content.read")};
}

}  // namespace cvn
