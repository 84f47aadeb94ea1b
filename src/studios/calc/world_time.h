// The time zones Tallyo offers, by country, and the current time in one of
// them, from the platform's time-zone database.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cvn::calc {

inline constexpr char ALL_TIME_ZONES[] = "All time zones";
inline constexpr char NO_ZONE_CHOSEN[] = "Choose an available country and time zone.";

// Every zone id of the database whose territory Qt knows, listed under the
// territory's English name; zones without a territory are in none.
QMap<QString, QStringList> country_zones();

// Every zone and link id of the time-zone database that Qt can load, sorted
// by code point.
QStringList all_zone_ids();

// "<yyyy-MM-dd HH:mm:ss> <abbreviation> — <zone id>" of `instant` in the zone
// `zone_id`, the abbreviation the one in force then; NO_ZONE_CHOSEN when the
// id is empty or names no zone.
QString world_time_line(const QString& zone_id, const QDateTime& instant);

}  // namespace cvn::calc
