/*
 * Checks a connection's settings and returns a normalised copy, leaving the caller's own
 * untouched. Metadata fields are copied and trimmed first, then tested for access mode, provider
 * and name. S3-compatible kinds go on to key, bucket, endpoint, region and prefix rules, while the
 * others need a client id and become read only. The first broken rule throws, so the order of the
 * tests decides which message the user sees.
 */
#include "storage/connections/connection_validation.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_kinds.h"

#include <QUrl>

#include <algorithm>

namespace cvn {
namespace {

// The default status is offline; missing credentials and unavailable providers pass the sign-in
// status instead.
[[noreturn]] void refuse(const char* message, const char* status = STATUS_OFFLINE)
{
    throw ConnectionError(QString::fromUtf8(message), QString::fromLatin1(status));
}

QString trimmed_slashes(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // "/a/b/" gives "a/b", with inner slashes kept. For "///" the first loop moves `start` to
    // `end`, and the second then has nothing to do.
    while (start < end && text.at(start) == u'/')
        ++start;
    while (end > start && text.at(end - 1) == u'/')
        --end;
    return text.mid(start, end - start);
}

bool valid_name(const QString& name)
{
    // Counted in code points, not QChars: 100 emoji outside the basic plane take 200 QChars and
    // still pass.
    const QList<uint> code_points = name.toUcs4();
    if (code_points.isEmpty() || code_points.size() > CONNECTION_NAME_MAX_LENGTH)
        return false;
    return std::none_of(code_points.begin(), code_points.end(), [](uint code) { return code < 32; });
}

// The domain every S3 endpoint of a kind lies in, and the refusal of another host.
struct EndpointDomain {
    const char* kind;
    const char* domain;
    const char* refusal;
};

// Each domain starts with a dot, so the suffix test needs a whole label before it:
// "s3.amazonaws.com" passes, "myamazonaws.com" does not.
constexpr EndpointDomain ENDPOINT_DOMAINS[] = {
    {"b2", ".backblazeb2.com", "Use the Backblaze B2 S3 endpoint shown for your bucket."},
    {"r2", ".r2.cloudflarestorage.com", "Use the Cloudflare R2 S3 endpoint shown for your account."},
    {"s3", ".amazonaws.com", "Use an Amazon S3 endpoint, or leave endpoint empty for AWS defaults."},
};

void check_endpoint(const QString& kind, const QString& endpoint)
{
    if (endpoint.isEmpty()) {
        if (kind != u"s3")
            refuse("Enter the provider\u2019s S3 HTTPS endpoint.");
        return;
    }
    const QUrl url(endpoint, QUrl::StrictMode);
    const QString path = url.path();
    if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty() || !url.userName().isEmpty()
        || !url.password().isEmpty() || endpoint.contains(u'@') || url.hasQuery() || url.hasFragment()
        || !(path.isEmpty() || path == u"/"))
        refuse("Use an HTTPS endpoint without credentials, query strings or a path.");
    const QString host = url.host().toLower();
    // A kind without a row in the table is not tied to a domain.
    for (const EndpointDomain& rule : ENDPOINT_DOMAINS) {
        if (kind == QLatin1String(rule.kind) && !host.endsWith(QLatin1String(rule.domain)))
            refuse(rule.refusal);
    }
}

void check_object_settings(const QString& kind, ConnectionFields& result, const ConnectionSecrets& secrets)
{
    if (secrets.value(QStringLiteral("access_key")).isEmpty() || secrets.value(QStringLiteral("secret_key")).isEmpty())
        refuse("Enter the scoped access key and secret key.", STATUS_SIGN_IN_REQUIRED);
    // "True" or "TRUE" counts as well; the branch below stores the lower-case form.
    const bool all_buckets = result.value(QStringLiteral("all_buckets")).compare(u"true", Qt::CaseInsensitive) == 0;
    if (all_buckets && kind != u"b2")
        refuse("All buckets is currently available only for Backblaze B2.");
    if (all_buckets) {
        if (!trimmed_slashes(result.value(QStringLiteral("prefix"))).isEmpty())
            refuse("Leave the root folder prefix empty when browsing all buckets.");
        result.set(QStringLiteral("all_buckets"), QStringLiteral("true"));
        // A bucket left over from an earlier choice is cleared, so the saved settings never name
        // one bucket and all buckets at once.
        result.set(QStringLiteral("bucket"), QString());
    } else {
        if (kind == u"b2")
            result.set(QStringLiteral("all_buckets"), QStringLiteral("false"));
        const QString bucket = result.value(QStringLiteral("bucket"));
        if (bucket.isEmpty())
            refuse("Enter the bucket name.");
        if (bucket.contains(u'/') || bucket.contains(u'\\'))
            refuse("Bucket name must not contain a path.");
    }
    check_endpoint(kind, result.value(QStringLiteral("endpoint")));
    const QString region = result.value(QStringLiteral("region"));
    if (kind == u"s3" && region.isEmpty())
        refuse("Enter the AWS bucket region.");
    // Only R2 gets "auto" for an empty region; S3 was refused above, and other kinds keep it
    // empty.
    result.set(QStringLiteral("region"), region.isEmpty() && kind == u"r2" ? QStringLiteral("auto") : region);
    const QString prefix = trimmed_slashes(result.value(QStringLiteral("prefix")));
    // Whole segments are compared: "a/../b" is refused, while "a..b" is an ordinary name and
    // passes.
    if (prefix.contains(u'\\') || prefix.split(u'/').contains(QStringLiteral("..")))
        refuse("Folder prefix must stay inside the bucket.");
    result.set(QStringLiteral("prefix"), prefix);
}

}  // namespace

ConnectionFields validate_connection(const ConnectionFields& settings, const ConnectionSecrets& secrets)
{
    ConnectionFields result;
    // Unknown names are dropped here because parse_entry() skips an entry that holds one, which
    // would lose the connection at the next load. Secrets are not trimmed.
    for (const auto& [name, value] : settings.fields()) {
        if (is_metadata_field(name))
            result.set(name, value.trimmed());
    }
    // An absent mode is tested as "read_only" but not added to an object kind's result. A mode
    // that is present but empty is refused.
    const QString access_mode = result.contains(QStringLiteral("access_mode"))
        ? result.value(QStringLiteral("access_mode"))
        : QStringLiteral("read_only");
    if (access_mode != u"read_only" && access_mode != u"read_write")
        refuse("Choose read-only or read/write access.");
    const QString kind = result.value(QStringLiteral("provider"));
    const ConnectionKind* known = find_connection_kind(kind);
    if (known == nullptr || !known->available())
        refuse("This provider is not available for direct connections.", STATUS_SIGN_IN_REQUIRED);
    if (!valid_name(result.value(QStringLiteral("name"))))
        refuse("Enter a connection name (1\u2013100 characters).");
    if (is_object_kind(kind)) {
        check_object_settings(kind, result, secrets);
        return result;
    }
    if (result.value(QStringLiteral("client_id")).isEmpty())
        refuse("A registered desktop OAuth client ID/app key is required.", STATUS_SIGN_IN_REQUIRED);
    // The OAuth drives are read only: no write is offered for them anywhere.
    result.set(QStringLiteral("access_mode"), QStringLiteral("read_only"));
    return result;
}

}  // namespace cvn
