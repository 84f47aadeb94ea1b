/*
 * Answers questions about a provider path from its slash-separated parts alone.
 */
#include "storage/builtin/cloud_trash_path.h"

#include "cvn/provider_paths.h"
#include "storage/builtin/cloud_provider.h"

#include <QStringList>

namespace cvn {

QString cloud_bucket(const QString& path)
{
    return trimmed_provider_path(path).section(u'/', 0, 0);
}

bool in_cloud_trash(const QString& path)
{
    const QStringList parts = trimmed_provider_path(path).split(u'/');
    // The first part is the bucket, so a path naming only a bucket gives false.
    return parts.size() >= 2 && parts.at(1) == QLatin1String(CLOUD_TRASH_FOLDER);
}

}  // namespace cvn
