// Clock arithmetic on local wall-clock date-times: plain differences and
// shifts of the displayed values, with no time zone or daylight-saving rule.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>

namespace cvn::tallyo {

// A wall-clock date and time without a zone, years 1 to 9999.
struct LocalDateTime {
    QDate date;
    QTime time;

    // "YYYY-MM-DD HH:MM:SS".
    QString text() const;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

struct ClockDuration {
    std::chrono::milliseconds duration;  // end − start, negative when the end is earlier
    LocalDateTime end;                   // the end actually used
};

// end − start on the wall clock. With overnight, an end on the start's date
// but earlier than the start moves to the next day; moving it past 9999-12-31
// throws std::range_error (not a CalculationError). Values that carry a time
// zone (any spec but Qt::LocalTime) throw CalculationError.
ClockDuration clock_duration(const QDateTime& start, const QDateTime& end, bool overnight = false);
// The same on plain wall-clock values, which need no time zone at all: a
// local time that the system's zone skips (a spring-forward hour) is still a
// clock reading. A value outside years 1..9999 or an invalid time gives
// "Date/time is outside the supported range.".
ClockDuration clock_duration(const LocalDateTime& start, const LocalDateTime& end, bool overnight = false);

// The wall-clock value moved by hours × 3600 + minutes × 60 + seconds seconds;
// "Date/time is outside the supported range." when it leaves years 1..9999.
LocalDateTime shift_time(const QDateTime& from, qint64 hours = 0, qint64 minutes = 0, qint64 seconds = 0);
LocalDateTime shift_time(const LocalDateTime& from, qint64 hours = 0, qint64 minutes = 0, qint64 seconds = 0);

}  // namespace cvn::tallyo
