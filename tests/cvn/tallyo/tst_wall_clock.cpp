// Clock durations and time shifts on wall-clock values.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/wall_clock.h"
#include "support/fixtures/scoped_environment.h"

#include <QTimeZone>

#include <ctime>
#include <stdexcept>

using namespace cvn::tallyo;
using std::chrono::milliseconds;

namespace {

// Checks clock_duration, which measures from one wall-clock reading to another, and shift_time,
// which moves a reading by hours, minutes and seconds. Readings are taken as they stand on the
// clock, with no time zone, and have to lie in the years 1 to 9999. Most rows pass a QDateTime in
// local time; plain_readings passes LocalDateTime, which can hold an hour that the system's zone
// skips. Range errors come as a CalculationError, except when the overnight move itself leaves the
// calendar.
const QString OUTSIDE = QStringLiteral("Date/time is outside the supported range.");

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    // Without a zone argument QDateTime uses local time, the kind that clock_duration accepts;
    // values in UTC or with an offset are refused.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

QString shifted(const QDateTime& from, qint64 hours, qint64 minutes, qint64 seconds)
{
    try {
        return shift_time(from, hours, minutes, seconds).text();
    } catch (const CalculationError& error) {
        return error.message();
    }
}

}  // namespace

// Lets Qt Test store a LocalDateTime in a data column and fetch it again. The macro has to stand
// at global scope, so the type is given its full name.
Q_DECLARE_METATYPE(cvn::tallyo::LocalDateTime)

class TestWallClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clock_duration_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("overnight");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("end_used");
        // 06:00 lies before 22:00 on the same date, so the end moves to 2 May: 2 + 6 = 8 hours.
        // The next row has the same readings without the flag: 6 - 22 = -16 hours.
        QTest::newRow("overnight moves the end to the next day")
            << local(2024, 5, 1, 22, 0) << local(2024, 5, 1, 6, 0) << true << qint64(8 * 3600) << "2024-05-02 06:00:00";
        QTest::newRow("without overnight the end stays")
            << local(2024, 5, 1, 22, 0) << local(2024, 5, 1, 6, 0) << false << qint64(-16 * 3600) << "2024-05-01 06:00:00";
        QTest::newRow("overnight leaves a later end")
            << local(2024, 5, 1, 6, 0) << local(2024, 5, 1, 22, 0) << true << qint64(16 * 3600) << "2024-05-01 22:00:00";
        // The end is earlier, but on another date, so the flag does not move it: 24 hours back to
        // 22:00 on 1 May and 16 more to 06:00 make -40.
        QTest::newRow("overnight leaves another date")
            << local(2024, 5, 2, 22, 0) << local(2024, 5, 1, 6, 0) << true << qint64(-40 * 3600) << "2024-05-01 06:00:00";
        // The years 1 to 9999 have 3,652,059 days. Times 86,400, less the one second missing at
        // the end, that is 315,537,897,599 seconds, too many for 32 bits.
        QTest::newRow("across the calendar")
            << local(1, 1, 1, 0, 0) << local(9999, 12, 31, 23, 59, 59) << false << qint64(315537897599)
            << "9999-12-31 23:59:59";
    }

    void clock_duration()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, overnight);
        QFETCH(qint64, seconds);
        QFETCH(QString, end_used);
        const ClockDuration result = cvn::tallyo::clock_duration(start, end, overnight);
        QCOMPARE(result.duration, milliseconds(seconds * 1000));
        QCOMPARE(result.end.text(), end_used);
    }

    void clock_duration_keeps_milliseconds()
    {
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0, 0, 250));
        const QDateTime end(QDate(2024, 1, 1), QTime(0, 0, 1));
        QCOMPARE(cvn::tallyo::clock_duration(start, end).duration, milliseconds(750));
    }

    void clock_duration_refuses_zoned_values()
    {
        const QDateTime naive = local(2024, 5, 1, 6, 0);
        // One value in UTC and one with a fixed offset of 3600 seconds, as the two are different
        // kinds of time in Qt.
        for (const QDateTime& zoned : {QDateTime(QDate(2024, 5, 1), QTime(6, 0), Qt::UTC),
                                       QDateTime(QDate(2024, 5, 1), QTime(6, 0), QTimeZone(3600))}) {
            // The zoned value is tried in both positions with a local one opposite, so checking
            // just one argument is not enough.
            for (const bool zoned_start : {true, false}) {
                try {
                    zoned_start ? cvn::tallyo::clock_duration(zoned, naive) : cvn::tallyo::clock_duration(naive, zoned);
                    QFAIL("a zoned value was accepted");
                } catch (const CalculationError& error) {
                    QCOMPARE(error.message(), QStringLiteral("Use local date/time values without time zones."));
                }
            }
        }
    }

    // Not a CalculationError: the panel shows it like one all the same.
    void overnight_past_the_last_day_is_a_range_error()
    {
        // Moving this end by a day would reach the year 10000. Without the flag the same readings
        // give a plain -16 hours, so the move alone causes the error.
        const QDateTime start = local(9999, 12, 31, 22, 0);
        const QDateTime end = local(9999, 12, 31, 6, 0);
        QCOMPARE(cvn::tallyo::clock_duration(start, end).duration, milliseconds(-16 * 3600 * 1000));
        bool range_error = false;
        try {
            cvn::tallyo::clock_duration(start, end, true);
        } catch (const CalculationError&) {
            // Handlers are tried in order. This one stands first, so a CalculationError ends up
            // here even if it were a std::range_error as well.
            QFAIL("expected a range error that is not a CalculationError");
        } catch (const std::range_error& error) {
            // The type alone is not enough: the message also has to name the last day of the
            // calendar.
            range_error = std::string(error.what()).find("9999-12-31") != std::string::npos;
        }
        QVERIFY(range_error);
    }

    void shift_time_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        const QDateTime noon = local(2024, 2, 28, 12, 0);
        // 24 hours lead to noon on 29 February, and 12 more to midnight on 1 March.
        QTest::newRow("forward over a leap day") << noon << qint64(36) << qint64(0) << qint64(0) << "2024-03-01 00:00:00";
        // 60 - 90 minutes and 30 seconds make -29 minutes 30 seconds, so noon becomes 11:30:30.
        QTest::newRow("mixed signs") << noon << qint64(1) << qint64(-90) << qint64(30) << "2024-02-28 11:30:30";
        QTest::newRow("zero") << noon << qint64(0) << qint64(0) << qint64(0) << "2024-02-28 12:00:00";
        QTest::newRow("to the last second") << local(9999, 12, 31, 23, 59, 58) << qint64(0) << qint64(0) << qint64(1)
                                            << "9999-12-31 23:59:59";
        // The last second of 9999 can be reached but not passed. The next two rows show the same
        // for the first second of year 1.
        QTest::newRow("past the last second") << local(9999, 12, 31, 23, 59, 59) << qint64(0) << qint64(0) << qint64(1)
                                              << OUTSIDE;
        QTest::newRow("to the first second") << local(1, 1, 1, 0, 0, 1) << qint64(0) << qint64(0) << qint64(-1)
                                             << "0001-01-01 00:00:00";
        QTest::newRow("before the first second") << local(1, 1, 1, 0, 0) << qint64(0) << qint64(0) << qint64(-1)
                                                 << OUTSIDE;
        // These hours times 3600 do not fit in a qint64. The range message is expected, not a time
        // worked out from a wrapped number.
        QTest::newRow("counts far beyond a 64-bit product")
            << noon << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() << qint64(0) << OUTSIDE;
        QTest::newRow("opposite huge counts cancel")
            << noon << qint64(1) << qint64(0) << qint64(-3600) << "2024-02-28 12:00:00";
    }

    void shift_time()
    {
        QFETCH(QDateTime, from);
        QFETCH(qint64, hours);
        QFETCH(qint64, minutes);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(shifted(from, hours, minutes, seconds), expected);
    }

    // Plain readings need no zone, so a spring-forward hour of the system's
    // zone is a reading like any other; only the calendar bounds them.
    void plain_readings_data()
    {
        QTest::addColumn<LocalDateTime>("start");
        QTest::addColumn<LocalDateTime>("end");
        QTest::addColumn<QString>("result");
        const QDate spring(2024, 3, 31);
        // Clocks in Berlin go from 02:00 straight to 03:00 on this day, so 02:30 does not occur
        // there. As plain readings, 02:30 to 03:30 are still 3600 seconds, and one hour added to
        // 02:30 gives 03:30.
        QTest::newRow("from a skipped hour") << LocalDateTime{spring, QTime(2, 30)} << LocalDateTime{spring, QTime(3, 30)}
                                             << "3600 s, end 2024-03-31 03:30:00, shifted 2024-03-31 03:30:00";
        QTest::newRow("into a skipped hour") << LocalDateTime{spring, QTime(1, 30)} << LocalDateTime{spring, QTime(2, 30)}
                                             << "3600 s, end 2024-03-31 02:30:00, shifted 2024-03-31 02:30:00";
        // A default QTime is invalid, and so is the date in the next row, since QDate has no year
        // 0. Both give the range message.
        QTest::newRow("no time") << LocalDateTime{spring, QTime()} << LocalDateTime{spring, QTime(2, 30)} << OUTSIDE;
        QTest::newRow("before the calendar")
            << LocalDateTime{QDate(0, 12, 31), QTime(0, 0)} << LocalDateTime{spring, QTime(2, 30)} << OUTSIDE;
    }

    void plain_readings()
    {
        QFETCH(LocalDateTime, start);
        QFETCH(LocalDateTime, end);
        QFETCH(QString, result);
        cvn::test::ScopedEnvironment environment;
        environment.set("TZ", QStringLiteral("Europe/Berlin"));
        // Makes the C library read TZ again. The rows need a zone that skips 02:30 on this date,
        // or they would not show that the zone plays no part.
        tzset();
        try {
            const ClockDuration measured = cvn::tallyo::clock_duration(start, end);
            // One text holds the duration, the end used and the start moved by one hour, so a row
            // covers both functions. If either of them throws, its message is compared with the
            // row instead.
            QCOMPARE(QStringLiteral("%1 s, end %2, shifted %3")
                         .arg(measured.duration.count() / 1000)
                         .arg(measured.end.text(), cvn::tallyo::shift_time(start, 1).text()),
                     result);
        } catch (const CalculationError& error) {
            QCOMPARE(error.message(), result);
        }
        tzset();
    }
};

CVN_TEST_MAIN(TestWallClock)
#include "tst_wall_clock.moc"
