#include "studios/calc/world_time.h"

#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace cvn::calc {
namespace {

// The compact text form of Debian's tzdata, the database Qt's tz backend reads.
const QString TZDATA_INDEX = QStringLiteral("/usr/share/zoneinfo/tzdata.zi");

// Every zone and link name of the database that Qt can load. Qt 6.4 itself
// lists only the zones of zone.tab (no "Etc/UTC") plus offsets of its own
// ("UTC+08:00"), which are no zones of the database.
QList<QByteArray> database_zone_ids()
{
    QList<QByteArray> ids;
    QFile index(TZDATA_INDEX);
    if (index.open(QIODevice::ReadOnly)) {
        while (!index.atEnd()) {
            const QList<QByteArray> fields = index.readLine().trimmed().split(' ');
            // "Z <name> …" names a zone, "L <target> <name>" a link.
            if (fields.size() >= 2 && fields[0] == "Z")
                ids.append(fields[1]);
            else if (fields.size() >= 3 && fields[0] == "L")
                ids.append(fields[2]);
        }
    }
    if (ids.isEmpty())
        return QTimeZone::availableTimeZoneIds();
    ids.removeIf([](const QByteArray& id) { return !QTimeZone(id).isValid(); });
    return ids;
}

}  // namespace

QMap<QString, QStringList> country_zones()
{
    QMap<QString, QStringList> zones;
    for (const QByteArray& id : database_zone_ids()) {
        const QLocale::Territory territory = QTimeZone(id).territory();
        if (territory != QLocale::AnyTerritory)
            zones[QLocale::territoryToString(territory)].append(QString::fromUtf8(id));
    }
    for (QStringList& ids : zones)
        std::sort(ids.begin(), ids.end());
    return zones;
}

QStringList all_zone_ids()
{
    QStringList ids;
    for (const QByteArray& id : database_zone_ids())
        ids.append(QString::fromUtf8(id));
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString world_time_line(const QString& zone_id, const QDateTime& instant)
{
    const QByteArray id = zone_id.toUtf8();
    const QTimeZone zone = id.isEmpty() ? QTimeZone() : QTimeZone(id);
    if (!zone.isValid())
        return QString::fromUtf8(NO_ZONE_CHOSEN);
    return instant.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + zone.abbreviation(instant)
           + QStringLiteral(" — ") + zone_id;
}

}  // namespace cvn::calc
