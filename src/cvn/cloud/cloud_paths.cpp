/*
 * Splits drive paths into components and joins those below the bucket into an object key.
 */
#include "cvn/cloud/cloud_paths.h"

#include "cvn/errors.h"
#include "cvn/provider_paths.h"

namespace cvn::cloud {

QStringList cloud_path_parts(const QString& path, const QString& escape_message)
{
    std::optional<QStringList> steps = cloud_path_steps(path);
    if (!steps)
        throw ValueError(escape_message);
    return *std::move(steps);
}

BucketKey bucket_and_key(const QString& path, const QString& escape_message)
{
    QStringList parts = cloud_path_parts(path, escape_message);
    if (parts.isEmpty())
        return {};
    // The first component is taken off before the join, so "a/./b//c/" gives bucket "a" and key
    // "b/c".
    const QString bucket = parts.takeFirst();
    return {bucket, parts.join(u'/')};
}

QString trimmed_cloud_path(const QString& path)
{
    return trimmed_provider_path(path);
}

}  // namespace cvn::cloud
