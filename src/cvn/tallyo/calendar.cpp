/*
 * Counts days and working days between dates and shifts a date by days, working on Qt's Julian day
 * numbers. The public calculations pass their dates through one range check before any arithmetic
 * and report a date outside the range as a CalculationError.
 */
#include "cvn/tallyo/calendar.h"

#include "cvn/tallyo/calculation_error.h"

#include <algorithm>
#include <array>

namespace cvn::tallyo {
namespace {

constexpr char16_t MSG_OUTSIDE_CALENDAR[] = u"Date is outside the supported calendar.";
constexpr int DAYS_PER_WEEK = 7;

qint64 first_supported_day()
{
    return QDate(1, 1, 1).toJulianDay();
}

qint64 last_supported_day()
{
    return QDate(9999, 12, 31).toJulianDay();
}

void require_supported(QDate date)
{
    if (!is_supported_date(date))
        fail(MSG_OUTSIDE_CALENDAR);
}

}  // namespace

// The year is tested as well because QDate also accepts years before 1 and after 9999 as valid.
bool is_supported_date(QDate date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

// Qt numbers Monday 1 to Sunday 7. The date is not checked here: an invalid one has day 0 in Qt
// and gives -1.
int weekday_number(QDate date)
{
    return date.dayOfWeek() - 1;
}

qint64 days_between(QDate start, QDate end, bool include_end)
{
    require_supported(start);
    require_supported(end);
    const qint64 days = start.daysTo(end);
    if (!include_end)
        return days;
    return days >= 0 ? days + 1 : days - 1;
}

QDate shift_date(QDate date, qint64 days)
{
    require_supported(date);
    const qint64 day = date.toJulianDay();
    // Compared before adding, so no count of days can overflow.
    if (days > last_supported_day() - day || days < first_supported_day() - day)
        fail(MSG_OUTSIDE_CALENDAR);
    return QDate::fromJulianDay(day + days);
}

// Counts whole weeks by multiplication and walks only the remaining days, so the cost does not
// grow with the distance. Friday to the next Monday has count 3 and no whole week; the walk meets
// Friday, Saturday and Sunday, and the result is 1 with the default weekend.
qint64 weekdays_between(QDate start, QDate end, const QList<int>& weekend, bool include_end)
{
    std::array<bool, DAYS_PER_WEEK> is_weekend{};
    for (const int day : weekend) {
        if (day < 0 || day >= DAYS_PER_WEEK)
            fail(u"Choose valid weekend days.");
        is_weekend[static_cast<size_t>(day)] = true;
    }
    require_supported(start);
    require_supported(end);
    const qint64 working_per_week = std::count(is_weekend.begin(), is_weekend.end(), false);

    const qint64 difference = start.daysTo(end);
    const int direction = difference >= 0 ? 1 : -1;
    const qint64 count = (difference >= 0 ? difference : -difference) + (include_end ? 1 : 0);
    qint64 total = count / DAYS_PER_WEEK * working_per_week;
    // Whole weeks hold every weekday once; the rest holds the weekdays of the
    // days that follow the start.
    const int start_weekday = weekday_number(start);
    for (qint64 step = 0; step < count % DAYS_PER_WEEK; ++step) {
        // The remainder is negative when walking back past Monday, so 7 is added before the second
        // modulo: two steps back from Monday give -2, then 5, a Saturday.
        const int weekday = static_cast<int>(((start_weekday + direction * step) % DAYS_PER_WEEK + DAYS_PER_WEEK) % DAYS_PER_WEEK);
        if (!is_weekend[static_cast<size_t>(weekday)])
            ++total;
    }
    return total * direction;
}

}  // namespace cvn::tallyo
