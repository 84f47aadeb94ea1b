/*
 * Reads ISO 8601 date texts strictly by shape. parse_iso_date takes the year, notes whether a dash
 * follows, and lets a leading W or the length of the rest choose between week, ordinal and
 * calendar dates. A date that gets built must still pass checked(). Failure travels as -1 from
 * digits_at and as an empty optional after that.
 */
#include "cvn/tallyo/iso_date.h"

namespace cvn::tallyo {
namespace {

// The value of `length` ASCII digits at `at`, or -1.
int digits_at(QStringView text, qsizetype at, qsizetype length)
{
    if (at + length > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + length; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

std::optional<QDate> checked(QDate date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return date;
}

std::optional<QDate> week_date(int year, int week, int weekday)
{
    if (week < 1 || week > 53 || weekday < 1 || weekday > 7)
        return std::nullopt;
    // Week 1 is the week that holds 4 January.
    const QDate january_fourth(year, 1, 4);
    // Week 1 may start in the preceding December. In 2024, 4 January is a Thursday (4), so 1 - 4
    // steps back to Monday the 1st; week 9, day 5 then adds 8 * 7 + 4 = 60 days, giving 1 March.
    const QDate first_monday = january_fourth.addDays(1 - january_fourth.dayOfWeek());
    const QDate date = first_monday.addDays((week - 1) * 7 + weekday - 1);
    int week_year = 0;
    // Not every year has a week 53; where it is missing, the sum lands in week 1 of the next year
    // and is refused here.
    if (date.weekNumber(&week_year) != week || week_year != year)
        return std::nullopt;
    return checked(date);
}

std::optional<QDate> ordinal_date(int year, int day)
{
    if (day < 1 || day > QDate(year, 12, 31).dayOfYear())
        return std::nullopt;
    return checked(QDate(year, 1, 1).addDays(day - 1));
}

}  // namespace

std::optional<QDate> parse_iso_date(QStringView text)
{
    const int year = digits_at(text, 0, 4);
    if (year < 1)
        return std::nullopt;
    // A year that was read proves at least four characters, so the slice stays in bounds.
    const QStringView rest = text.sliced(4);
    const bool extended = rest.startsWith(u'-');
    const QStringView body = extended ? rest.sliced(1) : rest;
    const qsizetype separator = extended ? 1 : 0;

    if (body.startsWith(u'W')) {
        if (body.size() != 4 + separator || (extended && body[3] != u'-'))
            return std::nullopt;
        const int week = digits_at(body, 1, 2);
        const int weekday = digits_at(body, 3 + separator, 1);
        return week < 0 || weekday < 0 ? std::nullopt : week_date(year, week, weekday);
    }
    if (body.size() == 3) {
        const int day = digits_at(body, 0, 3);
        return day < 0 ? std::nullopt : ordinal_date(year, day);
    }
    // Both dashes or neither: "2024-0301" leaves four characters where the extended form needs
    // five.
    if (body.size() != 4 + separator || (extended && body[2] != u'-'))
        return std::nullopt;
    const int month = digits_at(body, 0, 2);
    const int day = digits_at(body, 2 + separator, 2);
    if (month < 0 || day < 0)
        return std::nullopt;
    return checked(QDate(year, month, day));
}

}  // namespace cvn::tallyo
