#include "cvn/platform/staging_folder_name.h"

#include <QDir>
#include <QFileInfo>

namespace cvn::platform {

bool is_staging_folder_path(const QString& path, const QString& private_temp)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    return info.isAbsolute() && QDir::cleanPath(info.path()) == QDir::cleanPath(private_temp)
        && name.startsWith(QLatin1String(STAGING_FOLDER_PREFIX))
        && name.size() == qsizetype(sizeof STAGING_FOLDER_PREFIX - 1 + 6);
}

}  // namespace cvn::platform
