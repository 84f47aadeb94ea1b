/*
 * Finds the folder the shipped files are read from and builds paths under it. The root is chosen
 * only by whether it has an "assets" folder; the files themselves are not checked.
 */
#include "cvn/asset_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cvn {

namespace {

const QString kAssetsFolder = QStringLiteral("assets");

bool holds_assets(const QString& folder)
{
    // An empty name would make QDir look in the current directory.
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(kAssetsFolder)).isDir();
}

}  // namespace

QString asset_root()
{
    // applicationDirPath() needs the application object; early callers skip it.
    if (QCoreApplication::instance()) {
        const QString executable_folder = QCoreApplication::applicationDirPath();
        if (holds_assets(executable_folder))
            return executable_folder;
    }
    const QString build_root = QStringLiteral(CVN_BUILD_ASSET_ROOT);
    if (holds_assets(build_root))
        return build_root;
    const QString source_root = QStringLiteral(CVN_SOURCE_ROOT);
    if (holds_assets(source_root))
        return source_root;
    return QDir::cleanPath(source_root + QStringLiteral("/.."));
}

QString asset_path(const QStringList& parts)
{
    // The root is looked up on each call, so a call made before the application object exists can
    // give another folder than a later one.
    QString path = asset_root();
    for (const QString& part : parts)
        path += QLatin1Char('/') + part;
    return path;
}

QString legal_materials_root()
{
    return asset_path({QStringLiteral("legal"), QStringLiteral("third_party")});
}

}  // namespace cvn
