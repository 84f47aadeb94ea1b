/*
 * Builds the user-facing messages that carry paths, each from a fixed sentence with the paths
 * filled in.
 */
#include "storage/zip/zip_texts.h"

namespace cvn {

QString item_exists_text(const QString& path) { return QStringLiteral("An item already exists at: %1").arg(path); }

QString missing_local_source_text(const QString& path)
{
    return QStringLiteral("The item to compress was not found: %1").arg(path);
}

QString vanished_cloud_source_text(const QString& path)
{
    return QStringLiteral("The cloud item to compress is no longer there: %1").arg(path);
}

QString duplicate_source_names_text(const QString& first, const QString& second)
{
    // One arg() call fills both places in a single pass, so a "%2" inside the first path stays as
    // text.
    return QStringLiteral("Two items to compress have the same name, so one would hide the other in the ZIP: %1 and %2")
        .arg(first, second);
}

}  // namespace cvn
