/*
 * Registers a font file with Qt's font database on first use and remembers the family Qt gave it,
 * so later calls for the same path skip the file. text_font and text_font_family share that
 * registration, but one returns the fixed name and the other Qt's family. The chosen path and the
 * cache are process-wide and guarded by registry_lock.
 */
#include "cvn/pdf/text_font.h"

#include "cvn/asset_utils.h"
#include "cvn/errors.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace cvn::pdf {
namespace {

QMutex registry_lock;
QString font_file;
// The drawing library's registry names a font by its own family; this keeps
// which family "FolivoVera" stands for, per file.
QHash<QString, QString> registered_families;

QString current_file()
{
    return font_file.isEmpty() ? asset_path({"assets", "fonts", "Vera.ttf"}) : font_file;
}

// The caller must hold registry_lock. A failure throws before anything is cached, so the next call
// tries again.
QString register_locked()
{
    const QString path = current_file();
    if (const auto found = registered_families.constFind(path); found != registered_families.cend())
        return *found;
    const QString missing = QStringLiteral("Folivo free font is missing: %1").arg(path);
    if (!QFileInfo(path).isFile())
        throw OperationError(missing);
    // A file Qt cannot load has the id -1 and no families.
    const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
    if (families.isEmpty())
        throw OperationError(missing);
    registered_families.insert(path, families.constFirst());
    return families.constFirst();
}

}  // namespace

QString text_font()
{
    QMutexLocker locker(&registry_lock);
    register_locked();
    return TEXT_FONT_NAME;
}

QString text_font_family()
{
    QMutexLocker locker(&registry_lock);
    return register_locked();
}

QString text_font_file()
{
    QMutexLocker locker(&registry_lock);
    return current_file();
}

void set_text_font_file(const QString& path)
{
    QMutexLocker locker(&registry_lock);
    font_file = path;
}

}  // namespace cvn::pdf
