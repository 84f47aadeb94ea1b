/*
 * Converts between instants and Singapore clock text. Formatting ends in singapore_stamp() and
 * parsing reverses it, both through the C locale so that the user's language cannot change the
 * digits.
 */
#include "cvn/platform/time_text.h"

#include <QLocale>

namespace cvn::platform {
namespace {

const QString TIME_TEXT_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

}  // namespace

QTimeZone singapore_zone()
{
    static const QTimeZone zone(QByteArrayLiteral("Asia/Singapore"));
    // Without tzdata the zone is invalid; Singapore has kept UTC+8 since 1982.
    static const QTimeZone fallback(8 * 3600);
    return zone.isValid() ? zone : fallback;
}

QString time_text(const QDateTime& instant)
{
    return singapore_stamp(instant, TIME_TEXT_FORMAT);
}

QString time_text_now()
{
    return time_text(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> parse_time_text(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The format yields 19 characters, so "-" and empty text stop here.
    if (trimmed.size() != TIME_TEXT_FORMAT.size())
        return std::nullopt;
    QDateTime parsed = QLocale::c().toDateTime(trimmed, TIME_TEXT_FORMAT);
    if (!parsed.isValid())
        return std::nullopt;
    // Keeps the clock reading and replaces the zone, without converting: "2024-03-01 08:00:00"
    // becomes 00:00:00 UTC.
    parsed = QDateTime(parsed.date(), parsed.time(), singapore_zone());
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

QString singapore_stamp(const QDateTime& instant, const QString& format)
{
    return QLocale::c().toString(instant.toTimeZone(singapore_zone()), format);
}

}  // namespace cvn::platform
