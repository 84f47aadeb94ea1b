/*
 * Checks and normalises saved folder locations, each a backend name plus a path, and derives from
 * them a comparison key, an id and display texts. Entries from untyped settings data pass a type
 * check and then the same normalisation as typed ones. The key and the id normalise for themselves
 * and so can throw ValueError, while the label and the place text use the entry as given and
 * expect it normalised already.
 */
#include "cvn/saved_locations.h"

#include "cvn/code_points.h"
#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "cvn/version.h"

#include <QDir>
#include <QVariantMap>

namespace cvn {

namespace {

// Gives a path with forward slashes and none at either end: "\Photos\2024//" becomes
// "Photos/2024". Only the ends are forgiven; "a//b" has an empty component and throws.
QString normalized_cloud_path(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && path.at(end - 1) == QLatin1Char('/'))
        --end;
    path = path.mid(begin, end - begin);
    // An empty result is valid and stands for the top folder. It has to return here, because
    // splitting it would yield one empty component, which is refused below.
    if (path.isEmpty())
        return path;
    const QStringList components = path.split(QLatin1Char('/'));
    for (const QString& component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")
            || component.contains(QLatin1Char(':')))
            throw ValueError(QStringLiteral("Invalid saved %1 folder path").arg(QLatin1String(CLOUD_SERVICE_NAME)));
    }
    return components.join(QLatin1Char('/'));
}

}  // namespace

SavedEntry normalize_saved_entry(const QVariant& entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        throw ValueError(QStringLiteral("Invalid saved location"));
    const QVariantMap map = entry.toMap();
    const QVariant path = map.value(QStringLiteral("path"));
    // The type must match exactly, so a number is not converted to text, and a missing path is
    // refused too.
    if (path.typeId() != QMetaType::QString)
        throw ValueError(QStringLiteral("Invalid saved location path"));
    const QVariant backend = map.value(QStringLiteral("backend"));
    // A backend that is not text is simply not one of the two supported ones.
    const QString backend_text = backend.typeId() == QMetaType::QString ? backend.toString() : QString();
    return normalize_saved_entry(SavedEntry{backend_text, path.toString()});
}

SavedEntry normalize_saved_entry(const SavedEntry& entry)
{
    // The limit itself is already too long: the longest accepted path is one short of it.
    if (code_point_count(entry.path) >= MAX_PATH_CHARACTERS || entry.path.contains(QChar(u'\0')))
        throw ValueError(QStringLiteral("Invalid saved location path"));
    if (entry.backend == QLatin1String(LOCAL_BACKEND)) {
        if (!QDir::isAbsolutePath(entry.path))
            throw ValueError(QStringLiteral("Saved local folder needs an absolute path"));
        return SavedEntry{entry.backend, absolute_normalized_path(entry.path)};
    }
    if (entry.backend == QLatin1String(CLOUD_BACKEND))
        return SavedEntry{entry.backend, normalized_cloud_path(entry.path)};
    throw ValueError(QStringLiteral("Unsupported saved location backend"));
}

QString saved_key(const SavedEntry& entry)
{
    const SavedEntry normalized = normalize_saved_entry(entry);
    // Local paths are case-normalised for the key only; normalize_saved_entry does not apply this
    // step to the path it returns. Cloud paths that differ in case keep different keys.
    const QString path = normalized.backend == QLatin1String(LOCAL_BACKEND) ? case_normalized_path(normalized.path)
                                                                            : normalized.path;
    return normalized.backend + QLatin1Char(':') + path;
}

QString saved_id(const SavedEntry& entry)
{
    // Built on the key, so two spellings that normalise alike share an id; any change to the key's
    // form changes the ids as well.
    return QStringLiteral("saved:") + sha256_hex_prefix(saved_key(entry), 20);
}

QString saved_label(const SavedEntry& entry)
{
    const bool cloud = entry.backend == QLatin1String(CLOUD_BACKEND);
    const QString cloud_prefix = QLatin1String(CLOUD_SERVICE_NAME) + QStringLiteral(": ");
    QString trimmed = entry.path;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (cloud && trimmed.isEmpty())
        return cloud_prefix + QStringLiteral("Home");
    // A local path of slashes only trims to nothing, so "/" is shown as it is; "/srv/data/" gives
    // "data".
    const QString name = trimmed.isEmpty() ? entry.path : trimmed.section(QLatin1Char('/'), -1);
    return cloud ? cloud_prefix + name : name;
}

QString saved_place(const SavedEntry& entry)
{
    // A normalised cloud path has no leading slash, so the one added here is the only one; the top
    // folder shows as just ": /" after the service name.
    if (entry.backend == QLatin1String(CLOUD_BACKEND))
        return QLatin1String(CLOUD_SERVICE_NAME) + QStringLiteral(": /") + entry.path;
    return entry.path;
}

}  // namespace cvn
