/*
 * Formats epoch seconds with integer arithmetic and a cached zone offset. text() hands far years
 * to time_text(), refreshes the cache when the second lies outside its stretch, then splits the
 * shifted value into a date and a time of day.
 */
#include "cvn/platform/time_text_formatter.h"

#include "cvn/platform/time_text.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>

namespace cvn::platform {
namespace {

constexpr qint64 SECONDS_PER_DAY = 86400;
// Years 1 to 9999 keep the four-digit form; outside them QDateTime decides.
constexpr qint64 FIRST_FAST_SECOND = -62135596800;  // 0001-01-01 00:00:00 UTC
constexpr qint64 LAST_FAST_SECOND = 253402214400;   // 9999-12-31 00:00:00 UTC, a day of margin for the offset

// C++ division rounds towards zero, which would put instants before 1970 in the wrong day. For -1
// and 86400 the quotient is 0 and the remainder -1, so the result is -1. The divisor must be
// positive.
qint64 floor_div(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

// Proleptic Gregorian date of a day number counted from 1970-01-01
// (Howard Hinnant's civil_from_days).
void civil_from_days(qint64 days, qint64& year, int& month, int& day)
{
    // Counts from 0000-03-01, so that a leap day falls at the end of a counted year. Day 0 gives
    // era 4, year_of_era 369, day_of_year 306 and month_index 10: 1 January, with the year raised
    // by one to 1970.
    days += 719468;
    const qint64 era = floor_div(days, 146097);
    const qint64 day_of_era = days - era * 146097;
    const qint64 year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const qint64 day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const qint64 month_index = (5 * day_of_year + 2) / 153;
    day = int(day_of_year - (153 * month_index + 2) / 5 + 1);
    month = int(month_index < 10 ? month_index + 3 : month_index - 9);
    year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

// Fills from the right with leading zeros, so 7 in two places gives "07". The value must not be
// negative, and digits beyond `count` are dropped.
void put_digits(char* at, qint64 value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

QString TimeTextFormatter::text(qint64 seconds)
{
    if (seconds < FIRST_FAST_SECOND || seconds > LAST_FAST_SECOND)
        return time_text(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    if (!covers(seconds))
        look_up_offset(seconds);

    const qint64 local = seconds + offset_seconds_;
    const qint64 days = floor_div(local, SECONDS_PER_DAY);
    const qint64 second_of_day = local - days * SECONDS_PER_DAY;
    qint64 year = 0;
    int month = 0;
    int day = 0;
    civil_from_days(days, year, month, day);

    // The separators are already in place; the calls below overwrite digit positions only.
    char buffer[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    put_digits(buffer, year, 4);
    put_digits(buffer + 5, month, 2);
    put_digits(buffer + 8, day, 2);
    put_digits(buffer + 11, second_of_day / 3600, 2);
    put_digits(buffer + 14, second_of_day / 60 % 60, 2);
    put_digits(buffer + 17, second_of_day % 60, 2);
    return QString::fromLatin1(buffer, sizeof buffer);
}

void TimeTextFormatter::look_up_offset(qint64 seconds)
{
    const QTimeZone zone = singapore_zone();
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    offset_seconds_ = zone.offsetFromUtc(instant);
    // A side without a transition stays open to the limit of the type.
    valid_from_ = std::numeric_limits<qint64>::min();
    valid_until_ = std::numeric_limits<qint64>::max();
    if (!zone.hasTransitions())
        return;
    // previousTransition() is strictly before its argument: ask from the next
    // second so that a transition at `seconds` itself opens the stretch.
    const QTimeZone::OffsetData previous = zone.previousTransition(instant.addSecs(1));
    const QTimeZone::OffsetData next = zone.nextTransition(instant);
    if (previous.atUtc.isValid())
        valid_from_ = previous.atUtc.toSecsSinceEpoch();
    if (next.atUtc.isValid())
        valid_until_ = next.atUtc.toSecsSinceEpoch();
    if (!covers(seconds))
        valid_from_ = valid_until_ = seconds;  // nothing cached; the next call asks again
}

}  // namespace cvn::platform
