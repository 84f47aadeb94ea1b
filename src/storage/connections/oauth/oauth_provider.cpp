/*
 * Lists folders and tests names on an OAuth drive, and keeps the access token usable while doing
 * so. Requests made through api pass to authorized, which checks the connection, sends the call
 * and, if sign-in is asked for, renews the tokens and sends it once more. Listings go through
 * do_list, which picks the service by the entry's provider field and then filters, completes and
 * sorts the rows; do_exists builds on it. The tokens in credentials_ are shared state that a
 * renewal replaces, so headers are built afresh for each attempt.
 */
#include "storage/connections/oauth/oauth_provider.h"

#include "cvn/s3/s3_http.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/oauth/access_token.h"
#include "storage/connections/oauth/oauth_config.h"
#include "storage/connections/private/connection_rows.h"

#include <algorithm>

namespace cvn {
namespace {

const QString ACCESS_TOKEN = QStringLiteral("access_token");
const QString REFRESH_TOKEN = QStringLiteral("refresh_token");
const QString CLIENT_SECRET = QStringLiteral("client_secret");

// The status decides, not the text, so a token refused by the service and one found unusable in
// headers are handled alike.
bool needs_sign_in(const ConnectionError& error)
{
    return error.status() == QLatin1String(STATUS_SIGN_IN_REQUIRED);
}

[[noreturn]] void no_access_token()
{
    throw ConnectionError(QString::fromLatin1(NO_ACCESS_TOKEN), QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
}

}  // namespace

OAuthProvider::OAuthProvider(ConnectionFields metadata, ConnectionSecrets credentials,
                             std::shared_ptr<s3::HttpTransport> transport, OAuthOptions options)
    : metadata_(std::move(metadata))
    , credentials_(std::move(credentials))
    , transport_(std::move(transport))
    , options_(std::move(options))
{
}

OAuthProvider::~OAuthProvider() = default;

// The generation read here is what check_connected compares with later, so this must run before
// the first request of a provider that belongs to a store.
void OAuthProvider::set_store(ConnectionStore* store, const QString& ident)
{
    store_ = store;
    ident_ = ident;
    generation_ = store ? store->generation(ident) : 0;
}

QString OAuthProvider::kind() const
{
    return metadata_.value(QStringLiteral("provider"));
}

void OAuthProvider::check_connected() const
{
    if (store_ == nullptr)
        return;
    const std::optional<ConnectionEntry> entry = store_->entry(ident_);
    // The generation catches a disconnect followed by a reconnect: if 4 was read in set_store and
    // the store now says 5, this provider fails although the entry is connected again.
    if (!entry || entry->disconnected || store_->generation(ident_) != generation_)
        throw ConnectionError(disconnected_message(), QString::fromLatin1(STATUS_DISCONNECTED));
}

// An empty or unfit token throws with the sign-in status, so authorized goes straight to a renewal
// without sending a request that would be refused.
HeaderFields OAuthProvider::headers() const
{
    const QString token = credentials_.value(ACCESS_TOKEN);
    if (!usable_token(token))
        throw ConnectionError(QString::fromLatin1(SIGN_IN_NEEDED), QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

QJsonObject OAuthProvider::api(const QString& url, const JsonRequestBody& body, const HeaderFields& extra,
                               const OperationContext& context)
{
    // The authorization is a parameter of the call because the second attempt needs the renewed
    // token.
    return authorized(
        [&](const HeaderFields& authorization) {
            return request_json(*transport_, url, body, authorization + extra, context);
        },
        context);
}

QJsonObject OAuthProvider::authorized(const AuthorizedCall& call, const OperationContext& context)
{
    check_connected();
    try {
        return call(headers());
    } catch (const ConnectionError& error) {
        // Other failures leave unchanged; new tokens would not cure them.
        if (!needs_sign_in(error))
            throw;
        renew_access(std::current_exception(), context);
    }
    // The renewal may have taken a while, so the connection is tested again. The second call
    // stands outside the try: if it is refused too, that error reaches the caller and there is no
    // loop.
    check_connected();
    return call(headers());
}

// Two providers of one connection may both find their token expired, and the
// service may rotate refresh tokens: the one that refreshed second would
// spend a token already spent. The store runs one renewal at a time and hands
// the second the tokens the first saved.
void OAuthProvider::renew_access(const std::exception_ptr& refused, const OperationContext& context)
{
    // Run only when a refresh is really needed. Without a refresh token the first refusal is
    // thrown again, so the caller sees the original error.
    const auto refreshed = [&] {
        if (credentials_.value(REFRESH_TOKEN).isEmpty())
            std::rethrow_exception(refused);
        return refreshed_credentials(context);
    };
    // Without a store the refresh runs directly and the new tokens live only in this object.
    credentials_ = store_ ? store_->renew_secrets(ident_, generation_, credentials_, refreshed) : refreshed();
}

// Builds the new set without touching credentials_, so a failed refresh leaves the old tokens in
// place.
ConnectionSecrets OAuthProvider::refreshed_credentials(const OperationContext& context) const
{
    FormFields form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                    {REFRESH_TOKEN, credentials_.value(REFRESH_TOKEN)},
                    {QStringLiteral("client_id"), metadata_.value(QStringLiteral("client_id"))}};
    // Only Google's form carries the client secret, and only when one is held.
    if (kind() == u"google" && !credentials_.value(CLIENT_SECRET).isEmpty())
        form.append({CLIENT_SECRET, credentials_.value(CLIENT_SECRET)});
    const QJsonObject answer =
        request_json(*transport_, oauth_config(metadata_, options_.endpoints).token_url, form, {}, context);
    // Starts from a copy so that the client secret and, unless it is replaced below, the old
    // refresh token are kept.
    ConnectionSecrets renewed = credentials_;
    const QJsonValue access = answer.value(ACCESS_TOKEN);
    if (!access.isString() || !usable_token(access.toString()))
        no_access_token();
    renewed.insert(ACCESS_TOKEN, access.toString());
    // A rotated refresh token replaces the old one; one unfit to send again is
    // no replacement.
    const QJsonValue refresh = answer.value(REFRESH_TOKEN);
    if (refresh.isString() && usable_token(refresh.toString()))
        renewed.insert(REFRESH_TOKEN, refresh.toString());
    return renewed;
}

bool OAuthProvider::offers_read(ProviderOperation operation) const
{
    return operation == ProviderOperation::list || operation == ProviderOperation::exists
        || operation == ProviderOperation::file_version || operation == ProviderOperation::download_file;
}

// A drive name may hold "\" (Drive allows it), so unlike a bucket key's
// path it is no separator here.
QString OAuthProvider::checked_path(const QString& path) const
{
    const QString relative = without_outer_slashes(path);
    // Only whole segments count: "a/../b" is refused, "a..b" passes.
    if (relative.split(u'/').contains(QStringLiteral("..")))
        throw ConnectionError(QString::fromLatin1(PATH_OUTSIDE_CONNECTION));
    return relative;
}

// The services' rows have no path yet; it is joined here from the checked folder and the row's
// name.
QList<ProviderItem> OAuthProvider::do_list(const QString& folder, const OperationContext& context)
{
    const QString path = checked_path(folder);
    QList<ProviderItem> rows;
    if (kind() == u"onedrive")
        rows = list_onedrive(path, context);
    else if (kind() == u"google")
        rows = list_google(path, context);
    else
        rows = list_dropbox(path, context);
    QList<ProviderItem> shown;
    for (ProviderItem& row : rows) {
        if (!listable_name(row.name))
            continue;
        row.path = joined_path(path, row.name);
        shown.append(std::move(row));
    }
    return in_listing_order(std::move(shown));
}

// Matches files and folders alike, by exact case. A parent that can't be listed throws; it does
// not answer false.
bool OAuthProvider::do_exists(const QString& path, const OperationContext& context)
{
    const QString relative = checked_path(path);
    // The root has no parent to list and is taken to exist without a request.
    if (relative.isEmpty())
        return true;
    const qsizetype slash = relative.lastIndexOf(u'/');
    const QString name = relative.mid(slash + 1);
    const QList<ProviderItem> rows = do_list(slash < 0 ? QString() : relative.left(slash), context);
    return std::any_of(rows.begin(), rows.end(), [&](const ProviderItem& row) { return row.name == name; });
}

}  // namespace cvn
