// Day counts and date shifts.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/calendar.h"

using namespace cvn::tallyo;

namespace {

// Checks three date functions by tables: the signed distance between two dates, a date moved by a
// number of days, and the signed count of working days. A _data slot fills the rows and Qt Test
// runs the slot of the same name once per row. outcome turns a result or a CalculationError into
// text, so one expected column holds numbers, dates and failure messages. A last test compares the
// working-day count with a plain loop.
const QString OUTSIDE = QStringLiteral("Date is outside the supported calendar.");

// Calls the operation and gives its result as text: a QDate in ISO form, anything else through
// QString::number. Only CalculationError is caught, so another exception still fails the test.
template <typename Operation>
QString outcome(Operation operation)
{
    try {
        const auto result = operation();
        // result is const auto, so decltype gives const QDate and the comparison needs the const.
        // if constexpr drops the branch not taken, which would not compile for the other type.
        if constexpr (std::is_same_v<decltype(result), const QDate>)
            return result.toString(u"yyyy-MM-dd");
        else
            return QString::number(result);
    } catch (const CalculationError& error) {
        return error.message();
    }
}

// 2024-01-01 is a Monday.
const QDate MONDAY(2024, 1, 1);

}  // namespace

class TestCalendar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void days_between_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("include_end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same day") << MONDAY << MONDAY << false << "0";
        QTest::newRow("same day, end included") << MONDAY << MONDAY << true << "1";
        QTest::newRow("forward") << MONDAY << QDate(2024, 3, 1) << false << "60";
        QTest::newRow("backward") << QDate(2024, 1, 4) << MONDAY << false << "-3";
        // The end day lies one step further in the direction of travel, so including it takes -3
        // to -4, not to -2.
        QTest::newRow("backward, end included away from zero") << QDate(2024, 1, 4) << MONDAY << true << "-4";
        QTest::newRow("whole calendar") << QDate(1, 1, 1) << QDate(9999, 12, 31) << false << "3652058";
        QTest::newRow("year 0 is outside") << QDate(0, 12, 31) << MONDAY << false << OUTSIDE;
        QTest::newRow("invalid date") << QDate() << MONDAY << false << OUTSIDE;
    }

    void days_between()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, include_end);
        QFETCH(QString, expected);
        // The qualified name is needed: inside the class a bare days_between is this slot, which
        // takes no arguments and hides the function under test.
        QCOMPARE(outcome([&] { return cvn::tallyo::days_between(start, end, include_end); }), expected);
    }

    void shift_date_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward over a leap day") << QDate(2024, 2, 28) << qint64(2) << "2024-03-01";
        QTest::newRow("backward") << MONDAY << qint64(-1) << "2023-12-31";
        QTest::newRow("to the last day") << QDate(9999, 12, 30) << qint64(1) << "9999-12-31";
        QTest::newRow("past the last day") << QDate(9999, 12, 31) << qint64(1) << OUTSIDE;
        QTest::newRow("to the first day") << QDate(1, 1, 2) << qint64(-1) << "0001-01-01";
        QTest::newRow("before the first day") << QDate(1, 1, 1) << qint64(-1) << OUTSIDE;
        // Added to a positive day number, this count would overflow a qint64; the expected answer
        // is the ordinary range message.
        QTest::newRow("huge count") << MONDAY << std::numeric_limits<qint64>::max() << OUTSIDE;
        QTest::newRow("huge negative count") << MONDAY << std::numeric_limits<qint64>::min() << OUTSIDE;
    }

    void shift_date()
    {
        QFETCH(QDate, date);
        QFETCH(qint64, days);
        QFETCH(QString, expected);
        QCOMPARE(outcome([&] { return cvn::tallyo::shift_date(date, days); }), expected);
    }

    void weekdays_between_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QList<int>>("weekend");
        QTest::addColumn<bool>("include_end");
        QTest::addColumn<QString>("expected");
        // Weekend days are numbered from Monday as 0, so 5 and 6 are Saturday and Sunday.
        const QList<int> saturday_sunday{5, 6};
        QTest::newRow("Monday to next Monday") << MONDAY << MONDAY.addDays(7) << saturday_sunday << false << "5";
        QTest::newRow("Monday to next Monday, end included") << MONDAY << MONDAY.addDays(7) << saturday_sunday
                                                             << true << "6";
        QTest::newRow("Wednesday back to Monday") << MONDAY.addDays(2) << MONDAY << saturday_sunday << false << "-2";
        QTest::newRow("Wednesday back to Monday, end included") << MONDAY.addDays(2) << MONDAY << saturday_sunday
                                                                << true << "-3";
        // From Saturday 6 January up to, but not including, Tuesday 9 January: Saturday and Sunday
        // drop out and Monday is left.
        QTest::newRow("a weekend start does not count") << MONDAY.addDays(5) << MONDAY.addDays(8) << saturday_sunday
                                                        << false << "1";
        QTest::newRow("same day") << MONDAY << MONDAY << saturday_sunday << false << "0";
        QTest::newRow("same working day, end included") << MONDAY << MONDAY << saturday_sunday << true << "1";
        QTest::newRow("no weekend counts every day") << MONDAY << MONDAY.addDays(10) << QList<int>{} << false << "10";
        QTest::newRow("all seven weekend days") << MONDAY << MONDAY.addDays(10) << QList<int>{0, 1, 2, 3, 4, 5, 6}
                                                << true << "0";
        QTest::newRow("duplicates count once") << MONDAY << MONDAY.addDays(7) << QList<int>{6, 5, 5} << false << "5";
        QTest::newRow("Friday and Saturday weekend") << MONDAY << MONDAY.addDays(14) << QList<int>{4, 5} << false
                                                     << "10";
        // 8766 days are 1252 whole weeks and 2 days. The weeks give 1252 * 5 = 6260; the two days
        // left over are a Saturday and a Sunday and add nothing.
        QTest::newRow("long span, partial week") << QDate(2000, 1, 1) << QDate(2024, 1, 1) << saturday_sunday
                                                 << false << "6260";
        QTest::newRow("up to the last day") << QDate(9999, 12, 27) << QDate(9999, 12, 31) << saturday_sunday
                                            << true << "5";
        // Start and end are equal, so there is no day to count, yet a bad weekend number is still
        // reported, even beside a valid one.
        QTest::newRow("weekend day 7") << MONDAY << MONDAY << QList<int>{5, 7} << false << "Choose valid weekend days.";
        QTest::newRow("weekend day -1") << MONDAY << MONDAY << QList<int>{-1} << false << "Choose valid weekend days.";
    }

    void weekdays_between()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QList<int>, weekend);
        QFETCH(bool, include_end);
        QFETCH(QString, expected);
        QCOMPARE(outcome([&] { return cvn::tallyo::weekdays_between(start, end, weekend, include_end); }), expected);
    }

    void weekdays_between_defaults_to_saturday_and_sunday()
    {
        // The 5 also fixes the default for the end day: with the second Monday included it would
        // be 6.
        QCOMPARE(cvn::tallyo::weekdays_between(MONDAY, MONDAY.addDays(7)), qint64(5));
    }

    // The whole-week shortcut agrees with counting day by day.
    void weekdays_between_matches_a_day_by_day_count()
    {
        const QList<int> weekend{0, 3, 6};
        for (int span = -20; span <= 20; ++span) {
            for (const bool include_end : {false, true}) {
                // % keeps the sign of span, so starts run from six days before MONDAY to six days
                // after it and reach every weekday.
                const QDate start = MONDAY.addDays(span % 7);
                const QDate end = start.addDays(span);
                const int direction = span >= 0 ? 1 : -1;
                const int count = std::abs(span) + (include_end ? 1 : 0);
                qint64 expected = 0;
                // The start counts, and the steps go towards the end. For span -3 without the end
                // these are Friday, Thursday and Wednesday; Thursday (3) is weekend, so 2 days
                // count and -2 is expected.
                for (int i = 0; i < count; ++i)
                    expected += weekend.contains(weekday_number(start.addDays(i * direction))) ? 0 : 1;
                QCOMPARE(cvn::tallyo::weekdays_between(start, end, weekend, include_end), expected * direction);
            }
        }
    }
};

CVN_TEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
