/*
 * Works on whole path segments, so a folder named "old.wayfold-trash" is not taken for the Trash.
 */
#include "window/named_cloud/connection_trash_path.h"

#include "cvn/provider_paths.h"

#include <QStringList>

namespace cvn {
namespace {

QStringList segments(const QString& path)
{
    // A path that safe_path_steps() rejects counts as having no segments.
    return safe_path_steps(path).value_or(QStringList());
}

}  // namespace

bool in_connection_trash(const QString& path)
{
    return segments(path).contains(QLatin1String(CONNECTION_TRASH_FOLDER));
}

QString connection_trash_view(const QString& path, bool all_buckets)
{
    const QString trash = QString::fromLatin1(CONNECTION_TRASH_FOLDER);
    if (!all_buckets)
        return trash;
    const QStringList parts = segments(path);
    return parts.isEmpty() ? trash : parts.first() + QLatin1Char('/') + trash;
}

bool is_connection_trash_root(const QString& path, bool all_buckets)
{
    const QStringList parts = segments(path);
    // "photos/.wayfold-trash" has two segments, as an all-buckets connection needs. The size test
    // runs first, so last() never meets an empty list.
    return parts.size() == (all_buckets ? 2 : 1) && parts.last() == QLatin1String(CONNECTION_TRASH_FOLDER);
}

}  // namespace cvn
