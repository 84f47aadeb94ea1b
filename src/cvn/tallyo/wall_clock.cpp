/*
 * Calculates with dates and times as a clock on the wall shows them, leaving out time zones and
 * daylight saving. The QDateTime overloads strip their values to plain date and time fields and
 * hand over to the LocalDateTime overloads, which do the work. Both calculations count
 * milliseconds from the start of 0001-01-01, with every day equally long. Inputs pass through
 * supported() before they are counted.
 */
#include "cvn/tallyo/wall_clock.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/calendar.h"

#include <stdexcept>

namespace cvn::tallyo {
namespace {

constexpr char16_t MSG_OUTSIDE_RANGE[] = u"Date/time is outside the supported range.";
constexpr qint64 MSECS_PER_DAY = 86'400'000;
constexpr qint64 MSECS_PER_SECOND = 1000;

const QDate FIRST_DAY(1, 1, 1);
const QDate LAST_DAY(9999, 12, 31);

// The value itself, refused when it is no supported wall-clock reading.
const LocalDateTime& supported(const LocalDateTime& value)
{
    if (!value.time.isValid() || !is_supported_date(value.date))
        fail(MSG_OUTSIDE_RANGE);
    return value;
}

// The wall-clock fields of a value, refused when it is not a supported local value.
LocalDateTime wall_clock_of(const QDateTime& value)
{
    if (value.timeSpec() != Qt::LocalTime)
        fail(u"Use local date/time values without time zones.");
    if (!value.isValid())
        fail(MSG_OUTSIDE_RANGE);
    return supported({value.date(), value.time()});
}

// Milliseconds since 0001-01-01 00:00:00 on the wall clock.
qint64 wall_clock_msecs(const LocalDateTime& value)
{
    return FIRST_DAY.daysTo(value.date) * MSECS_PER_DAY + value.time.msecsSinceStartOfDay();
}

}  // namespace

QString LocalDateTime::text() const
{
    return date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"HH:mm:ss");
}

ClockDuration clock_duration(const QDateTime& start, const QDateTime& end, bool overnight)
{
    return clock_duration(wall_clock_of(start), wall_clock_of(end), overnight);
}

ClockDuration clock_duration(const LocalDateTime& start, const LocalDateTime& end, bool overnight)
{
    const LocalDateTime& from = supported(start);
    LocalDateTime to = supported(end);
    // Moves the end only when both dates agree and its time is earlier: 22:00 to 06:00 becomes 8
    // hours. Equal times stay at zero, and without the flag an earlier end gives a negative
    // duration.
    if (overnight && to.date == from.date && to.time < from.time) {
        // Refused before the day is added, because the moved date is not checked again. This
        // throws std::range_error, unlike the other refusals here.
        if (to.date == LAST_DAY)
            throw std::range_error("The overnight end would fall after 9999-12-31.");
        to.date = to.date.addDays(1);
    }
    return {std::chrono::milliseconds(wall_clock_msecs(to) - wall_clock_msecs(from)), to};
}

LocalDateTime shift_time(const QDateTime& from, qint64 hours, qint64 minutes, qint64 seconds)
{
    return shift_time(wall_clock_of(from), hours, minutes, seconds);
}

LocalDateTime shift_time(const LocalDateTime& from, qint64 hours, qint64 minutes, qint64 seconds)
{
    const LocalDateTime& start = supported(from);
    // 128 bits hold any shift of three 64-bit counts.
    const __int128 shift_seconds = static_cast<__int128>(hours) * 3600 + static_cast<__int128>(minutes) * 60 + seconds;
    // The sum stays in 128 bits until the range check has passed; narrowing earlier could wrap a
    // huge shift into a valid-looking date.
    const __int128 shifted = wall_clock_msecs(start) + shift_seconds * MSECS_PER_SECOND;
    // An exclusive limit, the first millisecond after 9999-12-31, so 23:59:59.999 on the last day
    // still passes.
    const __int128 last = (FIRST_DAY.daysTo(LAST_DAY) + 1) * MSECS_PER_DAY;
    if (shifted < 0 || shifted >= last)
        fail(MSG_OUTSIDE_RANGE);
    const auto msecs = static_cast<qint64>(shifted);
    // The value is not negative at this point, so quotient and remainder are a day count and a
    // time of day. One hour after 2024-02-28 23:30 gives 2024-02-29 00:30.
    return {FIRST_DAY.addDays(msecs / MSECS_PER_DAY), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs % MSECS_PER_DAY))};
}

}  // namespace cvn::tallyo
