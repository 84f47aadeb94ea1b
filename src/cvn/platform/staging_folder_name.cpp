/*
 * Recognises staging and snapshot folders from the path text alone, without looking at the disk.
 */
#include "cvn/platform/staging_folder_name.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>

namespace cvn::platform {
namespace {

// QTemporaryDir's "XXXXXX".
constexpr qsizetype UNIQUE_PART = 6;

template <std::size_t N>
bool has_staging_form(const QString& name, const char (&prefix)[N])
{
    // N counts the literal's ending NUL: "cvn-save-" has N = 10, so the name must be 9 + 6 = 15
    // characters long.
    return name.size() == qsizetype(N - 1) + UNIQUE_PART && name.startsWith(QLatin1String(prefix));
}

}  // namespace

bool is_staging_folder_path(const QString& path, const QString& private_temp)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Cleaning both sides makes a trailing slash harmless.
    return info.isAbsolute() && QDir::cleanPath(info.path()) == QDir::cleanPath(private_temp)
        && (has_staging_form(name, STAGING_FOLDER_PREFIX) || has_staging_form(name, ZIP_STAGING_FOLDER_PREFIX));
}

bool is_snapshot_folder_path(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && has_staging_form(info.fileName(), SNAPSHOT_FOLDER_PREFIX);
}

}  // namespace cvn::platform
