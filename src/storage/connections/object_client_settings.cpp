/*
 * Turns a connection's stored fields and keys into S3 client settings, filling in an AWS address
 * when no endpoint is given.
 */
#include "storage/connections/object_client_settings.h"

namespace cvn {

s3::S3ClientSettings object_client_settings(const ConnectionFields& entry, const ConnectionSecrets& credentials,
                                            const ObjectClientOptions& options)
{
    const QString region = entry.value(QStringLiteral("region"));
    QString endpoint = entry.value(QStringLiteral("endpoint"));
    if (endpoint.isEmpty())
        endpoint = QStringLiteral("https://s3.%1.amazonaws.com").arg(region.isEmpty() ? QStringLiteral("us-east-1") : region);
    s3::S3ClientSettings settings = s3::S3ClientSettings::named_connection(
        endpoint.toStdString(), region.toStdString(), credentials.value(QStringLiteral("access_key")).toStdString(),
        credentials.value(QStringLiteral("secret_key")).toStdString(),
        credentials.value(QStringLiteral("session_token")).toStdString());
    settings.ca_file = options.ca_file;
    settings.resolve = options.resolve;
    return settings;
}

}  // namespace cvn
