/*
 * Describes the line edits a connection kind needs as plain rows, in display order; no widget is
 * made here. The bucket kinds share one builder, while the others start from a client ID row and
 * add to it. Kinds are matched by exact, case-sensitive text.
 */
#include "window/connections/connection_form_fields.h"

namespace cvn {
namespace {

// A kind that is neither b2 nor s3 falls through to the r2 texts, so another bucket kind needs
// branches here as well as in the caller's test.
QList<ConnectionFormField> object_fields(const QString& kind)
{
    const bool b2 = kind == u"b2";
    const bool s3 = kind == u"s3";
    QList<ConnectionFormField> fields;
    if (b2)
        fields << ConnectionFormField{"endpoint", "S3 HTTPS endpoint", "https://s3.us-west-004.backblazeb2.com"};
    else if (s3)
        fields << ConnectionFormField{"endpoint", "S3 HTTPS endpoint (optional)", "Leave blank for the AWS endpoint"};
    else
        fields << ConnectionFormField{"endpoint", "S3 HTTPS endpoint", "https://<account-id>.r2.cloudflarestorage.com"};
    if (b2)
        fields << ConnectionFormField{"region", "Bucket region", "For example: us-west-004, matching the endpoint"};
    else if (s3)
        fields << ConnectionFormField{"region", "Bucket region", "For example: ap-southeast-1"};
    else
        fields << ConnectionFormField{"region", "Region (auto)", {}};
    fields << ConnectionFormField{"bucket", "Bucket", {}}
           << ConnectionFormField{"prefix", "Root folder prefix (optional)", {}};
    fields << ConnectionFormField{"access_key", b2 ? "Application key ID" : "Access key ID", {}, true}
           << ConnectionFormField{"secret_key", b2 ? "Application key" : "Secret access key", {}, true};
    // b2 therefore ends with six rows, s3 and r2 with seven.
    if (!b2)
        fields << ConnectionFormField{"session_token", "Temporary session token (optional)", {}, true};
    return fields;
}

}  // namespace

QList<ConnectionFormField> connection_form_fields(const QString& kind)
{
    if (kind == u"b2" || kind == u"s3" || kind == u"r2")
        return object_fields(kind);
    // An unknown kind is not refused: it gets this row alone.
    QList<ConnectionFormField> fields{{"client_id", "Registered desktop client ID / app key", {}}};
    if (kind == u"onedrive")
        fields << ConnectionFormField{"tenant", "Tenant (default: common)", {}};
    if (kind == u"google")
        fields << ConnectionFormField{"client_secret", "Desktop OAuth client secret from your registration", {}, true};
    return fields;
}

}  // namespace cvn
