// Day counts and date shifts on the proleptic Gregorian calendar, years 1 to 9999.
#pragma once

#include <QDate>
#include <QList>

namespace cvn::tallyo {

// Days from start to end (end minus start). With include_end the end counts as
// one more day, away from zero: the same date gives 1, three days back gives −4.
// Dates outside years 1..9999 throw CalculationError, as in every function here.
// Whether the date lies in years 1..9999, the calendar every function here supports.
bool is_supported_date(QDate date);

qint64 days_between(QDate start, QDate end, bool include_end = false);

// The date moved by a signed number of days; "Date is outside the supported
// calendar." when the result leaves years 1..9999.
QDate shift_date(QDate date, qint64 days);

// Working days from start toward end, signed like days_between: the start
// counts when it is a working day, the end only with include_end. Weekend days
// are weekday numbers, 0 (Monday) to 6 (Sunday); repeats count once.
qint64 weekdays_between(QDate start, QDate end, const QList<int>& weekend = {5, 6}, bool include_end = false);

// Monday 0 .. Sunday 6.
int weekday_number(QDate date);

}  // namespace cvn::tallyo
