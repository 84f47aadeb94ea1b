/*
 * Chooses the shown subfolder if there is one, else the location's root, and replaces a bare drive
 * root by Documents or home.
 */
#include "window/file_commands/zip_save_folder.h"

#include "cvn/locations.h"
#include "cvn/provider_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace cvn {

QString zip_save_folder(const Location& location, const QString& path)
{
    const QString relative = trimmed_provider_path(path);
    // cleanPath also removes the doubled slash of a root that ends in one: "C:/" and "a/b" give
    // "C:/a/b".
    if (!relative.isEmpty())
        return QDir::cleanPath(location.root() + u'/' + relative);
    if (!location.is_drive_root())
        return location.root();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace cvn
