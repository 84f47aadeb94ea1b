// Tallyo's Dates and Time tabs: counts, shifts, wall-clock durations (also
// across a daylight-saving change), unit conversion and the world clock.
#include "studios/calc/calc_studio.h"

#include "cvn/preferences.h"
#include "support/fixtures/calc_panel.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <ctime>

using cvn::test::CalcPanel;

namespace {

// A wall-clock reading as the zone-free editors hold it.
QDateTime wall(const QString& text)
{
    QDateTime read = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Only the date and time digits are kept and relabelled as UTC, which has no daylight-saving
    // jumps, so the reading does not depend on the zone the process runs in.
    return QDateTime(read.date(), read.time(), Qt::UTC);
}

QString untimed(const QString& entry)
{
    // The cut is made at the first separator, after the timestamp. A duration result holds further
    // " | " marks of its own, and these stay in the returned text. An empty entry, as value(0)
    // gives for an empty history, stays empty, so a comparison fails instead of crashing.
    return entry.mid(entry.indexOf(QLatin1String(" | ")) + 3);
}

// Puts the process into the zone `zone` (nothing for an empty one) while it lives.
class ZoneScope {
public:
    explicit ZoneScope(const QString& zone)
    {
        // Without a name TZ is left as it is, so such a case must give the same result in
        // whichever zone the tests run.
        if (!zone.isEmpty())
            environment_.set("TZ", zone);
        // The C library keeps its zone data until it is told to read TZ again, so setting the
        // variable alone would not be enough.
        tzset();
    }
    ~ZoneScope() { tzset(); }

private:
    cvn::test::ScopedEnvironment environment_;
};

}  // namespace

// Each test builds its own CalcPanel, fills its editors, calls the action directly and then reads
// the result line and the history. A slot ending in _data supplies the rows for the slot of the
// same name, which runs once per row. Expected history texts are compared through untimed(),
// because the timestamp differs on each run.
class TestCalcDatesTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void day_counts_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("include_end");
        QTest::addColumn<QList<int>>("weekend");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("weekdays");
        // 6 May 2024 is a Monday, so the rows can be checked by counting from the start of a week.
        const QDate monday(2024, 5, 6);
        // Weekend days are box indexes counted from Monday as 0, so 5 and 6 are Saturday and
        // Sunday.
        const QList<int> usual{5, 6};
        QTest::newRow("same day") << monday << monday << false << usual << "0 days" << "0 weekdays";
        // Counting the end turns the empty span into one day. The unit text has no singular form.
        QTest::newRow("same day with its end") << monday << monday << true << usual << "1 days" << "1 weekdays";
        // The end is left out, so the span is 6 to 12 May: seven days, less Saturday 11 and Sunday
        // 12, gives five.
        QTest::newRow("a week") << monday << monday.addDays(7) << false << usual << "7 days" << "5 weekdays";
        QTest::newRow("start after end") << monday.addDays(4) << monday << false << usual << "-4 days" << "-4 weekdays";
        // A reversed span counts below zero, and including the end makes it longer, not smaller:
        // Friday back to Monday goes from -4 to -5.
        QTest::newRow("start after end with its end")
            << monday.addDays(4) << monday << true << usual << "-5 days" << "-5 weekdays";
        QTest::newRow("no weekend") << monday << monday.addDays(7) << false << QList<int>{} << "7 days" << "7 weekdays";
        QTest::newRow("all seven") << monday << monday.addDays(7) << false << QList<int>{0, 1, 2, 3, 4, 5, 6}
                                   << "7 days" << "0 weekdays";
        // Index 4 is Friday. Only 10 May drops out, so 7 - 1 = 6, and Saturday and Sunday count as
        // weekdays.
        QTest::newRow("a Friday weekend") << monday << monday.addDays(7) << false << QList<int>{4} << "7 days"
                                          << "6 weekdays";
    }

    void day_counts()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, include_end);
        QFETCH(QList<int>, weekend);
        QFETCH(QString, days);
        QFETCH(QString, weekdays);
        CalcPanel panel;
        panel->start_date->setDate(start);
        panel->end_date->setDate(end);
        panel->include_end->setChecked(include_end);
        // Every box is set, also to unchecked, because a new panel starts with Saturday and Sunday
        // ticked and the row without a weekend would otherwise count five.
        for (int index = 0; index < 7; ++index)
            panel->weekend_boxes[index]->setChecked(weekend.contains(index));

        panel->days_between();
        QCOMPARE(panel.result(), QStringLiteral("Result: ") + days);
        panel->count_weekdays();
        QCOMPARE(panel.result(), QStringLiteral("Result: ") + weekdays);
        // Each action appends one entry, so the day count, which ran first, is at index 0.
        QCOMPARE(panel.history().size(), 2);
        QCOMPARE(untimed(panel.history()[0]), QStringLiteral("Days between dates = ") + days);
        QCOMPARE(untimed(panel.history()[1]), QStringLiteral("Weekdays between dates = ") + weekdays);
    }

    void the_weekend_is_stored_at_each_toggle()
    {
        CalcPanel panel;
        QCOMPARE(panel->weekend_boxes.size(), 7);
        QCOMPARE(panel->weekend_boxes[0]->text(), QStringLiteral("Mon"));
        QVERIFY(panel->weekend_boxes[5]->isChecked() && panel->weekend_boxes[6]->isChecked());
        panel->weekend_boxes[6]->setChecked(false);
        panel->weekend_boxes[4]->setChecked(true);
        // Sunday was cleared and Friday ticked, each stored without a save step. The list is in
        // weekday order, although Friday was ticked last.
        QCOMPARE(panel.saved_preferences().tallyo_weekend, (QList<int>{4, 5}));
        panel.rebuild();
        // The boxes must now come from the stored list. The default would tick index 6 again and
        // leave index 4 clear.
        QVERIFY(panel->weekend_boxes[4]->isChecked() && panel->weekend_boxes[5]->isChecked());
        QVERIFY(!panel->weekend_boxes[6]->isChecked());
    }

    void weekdays_and_shifted_dates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("shifted");
        QTest::newRow("into a leap day") << QDate(2024, 2, 28) << 1 << "Shifted date = 2024-02-29";
        QTest::newRow("back") << QDate(2024, 3, 1) << -1 << "Shifted date = 2024-02-29";
        // QDate itself can go past the year 9999, so the limit is one the panel has to enforce.
        QTest::newRow("past the calendar") << QDate(9999, 12, 31) << 1 << "";
    }

    void weekdays_and_shifted_dates()
    {
        QFETCH(QDate, date);
        QFETCH(int, days);
        QFETCH(QString, shifted);
        CalcPanel panel;
        panel->shift_base->setDate(date);
        panel->shift_days->setValue(days);
        panel->add_days();
        // An empty expected text selects the error case, in which nothing may reach the history.
        if (shifted.isEmpty()) {
            QCOMPARE(panel.result(), QStringLiteral("Error: Date is outside the supported calendar."));
            QVERIFY(panel.history().isEmpty());
        } else {
            QCOMPARE(untimed(panel.history().value(0)), shifted);
        }
    }

    void the_weekday_follows_the_date_and_check_day_records_it()
    {
        CalcPanel panel;
        panel->day_date->setDate(QDate(2024, 1, 1));
        QCOMPARE(panel->weekday_label->text(), QStringLiteral("Monday"));
        // A second date with another weekday shows that the label follows the editor, since no
        // action has been called yet. check_day() below is what records the day.
        panel->day_date->setDate(QDate(2024, 1, 7));
        QCOMPARE(panel->weekday_label->text(), QStringLiteral("Sunday"));
        panel->check_day();
        QCOMPARE(untimed(panel.history().value(0)), QStringLiteral("Day for 2024-01-07 = Sunday"));
        QCOMPARE(panel.result(), QStringLiteral("Result: Sunday"));
    }

    void clock_durations_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("overnight");
        QTest::addColumn<QString>("result");
        // The end is earlier on the clock than the start, so it moves to the next day: 22:00 to
        // 06:00 is 8 hours, or 28800 / 86400 = 0.33333333 days.
        QTest::newRow("overnight") << "" << "2024-05-01 22:00:00" << "2024-05-01 06:00:00" << true
                                   << "0d 8h 0m 0s | 28800 seconds / 8 hours / 0.33333333 days | End: 2024-05-02 06:00:00";
        // The end stays on its day, 16 hours before the start. The first part carries a
        // typographic minus and the totals a plain hyphen, so the two signs are not
        // interchangeable here.
        QTest::newRow("not overnight")
            << "" << "2024-05-01 22:00:00" << "2024-05-01 06:00:00" << false
            << "−0d 16h 0m 0s | -57600 seconds / -16 hours / -0.66666667 days | End: 2024-05-01 06:00:00";
        // Berlin's clocks jump from 02:00 to 03:00 in this night, so only 7 hours really pass. The
        // expected 8 hours are the difference between the clock readings.
        QTest::newRow("overnight into summer time")
            << "Europe/Berlin" << "2024-03-30 22:00:00" << "2024-03-30 06:00:00" << true
            << "0d 8h 0m 0s | 28800 seconds / 8 hours / 0.33333333 days | End: 2024-03-31 06:00:00";
        // 02:30 does not exist in Berlin on this day. It must still be taken as typed, one hour
        // before 03:30, and not be moved to a valid time.
        QTest::newRow("from a skipped hour")
            << "Europe/Berlin" << "2024-03-31 02:30:00" << "2024-03-31 03:30:00" << false
            << "0d 1h 0m 0s | 3600 seconds / 1 hours / 0.04166667 days | End: 2024-03-31 03:30:00";
        // Moving the end by one day would lead to 10000-01-01, so the action refuses instead of
        // giving a result.
        QTest::newRow("overnight past the calendar")
            << "" << "9999-12-31 22:00:00" << "9999-12-31 06:00:00" << true
            << "Error: The overnight end would fall after 9999-12-31.";
    }

    void clock_durations()
    {
        QFETCH(QString, zone);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, overnight);
        QFETCH(QString, result);
        // The zone is set before the panel is built, so that the panel's editors are also created
        // in it.
        const ZoneScope scope(zone);
        CalcPanel panel;
        panel->duration_start->setDateTime(wall(start));
        panel->duration_end->setDateTime(wall(end));
        // Checks that the editor kept the reading. A start moved out of the skipped hour would be
        // noticed here, before the duration is calculated.
        QCOMPARE(panel->duration_start->text(), start);
        panel->overnight->setChecked(overnight);
        panel->duration();
        if (result.startsWith(u"Error: ")) {
            QCOMPARE(panel.result(), result);
            QVERIFY(panel.history().isEmpty());
        } else {
            QCOMPARE(panel.result(), QStringLiteral("Result: ") + result);
            QCOMPARE(untimed(panel.history().value(0)), QStringLiteral("Local clock duration = ") + result);
        }
    }

    void shifted_times_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("from");
        // Holds hours, minutes and seconds in this order.
        QTest::addColumn<QList<int>>("shift");
        QTest::addColumn<QString>("result");
        // One hour after 01:30 is 02:30 on the clock face, although Berlin skips that hour.
        // Arithmetic in the zone itself could not give this reading.
        QTest::newRow("into a skipped hour")
            << "Europe/Berlin" << "2024-03-31 01:30:00" << QList<int>{1, 0, 0} << "Result: 2024-03-31 02:30:00";
        // The parts are added with their own signs: -60 min + 30 min - 90 s = -31 min 30 s, which
        // leads from midnight back to 23:28:30 on the day before.
        QTest::newRow("signed parts") << "" << "2024-05-01 00:00:00" << QList<int>{-1, 30, -90}
                                      << "Result: 2024-04-30 23:28:30";
        QTest::newRow("past the last moment") << "" << "9999-12-31 23:30:00" << QList<int>{1, 0, 0}
                                              << "Error: Date/time is outside the supported range.";
    }

    void shifted_times()
    {
        QFETCH(QString, zone);
        QFETCH(QString, from);
        QFETCH(QList<int>, shift);
        QFETCH(QString, result);
        const ZoneScope scope(zone);
        CalcPanel panel;
        panel->time_from->setDateTime(wall(from));
        panel->shift_hours->setValue(shift[0]);
        panel->shift_minutes->setValue(shift[1]);
        panel->shift_seconds->setValue(shift[2]);
        panel->add_time();
        QCOMPARE(panel.result(), result);
        // A refused shift leaves no entry, a successful one exactly one.
        QCOMPARE(panel.history().size(), result.startsWith(u"Error") ? 0 : 1);
    }

    void time_units_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("result");
        QTest::newRow("hours") << "1" << "hours" << "minutes" << "Result: 60 minutes";
        QTest::newRow("seconds") << "90" << "seconds" << "minutes" << "Result: 1.5 minutes";
        // 1 / 86400 = 0.0000115740…, rounded to eight decimal places.
        QTest::newRow("rounded") << "1" << "seconds" << "days" << "Result: 0.00001157 days";
        QTest::newRow("no number") << "abc" << "hours" << "minutes" << "Error: Enter a valid decimal number.";
    }

    void time_units()
    {
        QFETCH(QString, value);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, result);
        CalcPanel panel;
        panel->time_value->setText(value);
        panel->time_unit_from->setCurrentText(from);
        panel->time_unit_to->setCurrentText(to);
        panel->convert_time();
        QCOMPARE(panel.result(), result);
    }

    void the_world_clock_starts_on_the_system_zone()
    {
        // Must come before the panel, which picks its first country and zone from the system zone
        // when it is built.
        const ZoneScope scope(QStringLiteral("Asia/Singapore"));
        CalcPanel panel;
        QCOMPARE(panel->country->currentText(), QStringLiteral("Singapore"));
        QCOMPARE(panel->zone->currentText(), QStringLiteral("Asia/Singapore"));
        // The instant is passed in, so the text is fixed: 12:00 UTC + 8 h = 20:00. The zone shows
        // its offset where others have letters such as CET.
        QCOMPARE(panel->_world_time_text(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC)),
                 QStringLiteral("2024-07-15 20:00:00 +08 — Asia/Singapore"));
        // The label shows the current time, so only its ending can be compared.
        QVERIFY(panel->world_time_label->text().endsWith(QStringLiteral(" +08 — Asia/Singapore")));
    }

    void zones_follow_the_country()
    {
        CalcPanel panel;
        QCOMPARE(panel->country->itemText(0), QStringLiteral("All time zones"));
        panel->country->setCurrentText(QStringLiteral("All time zones"));
        QVERIFY(panel->zone->findText(QStringLiteral("Etc/UTC")) >= 0);
        // The entry is named after the chosen country item, not after the zone, and its time
        // varies, so only the start is checked.
        panel->check_world_time();
        QVERIFY(untimed(panel.history().value(0)).startsWith(QStringLiteral("Current time in All time zones = ")));

        panel->country->setCurrentText(QStringLiteral("Germany"));
        QVERIFY(panel->zone->findText(QStringLiteral("Etc/UTC")) < 0);
        panel->zone->setCurrentText(QStringLiteral("Europe/Berlin"));
        QCOMPARE(panel->zone->currentText(), QStringLiteral("Europe/Berlin"));
        // Both instants are 12:00 UTC in the same zone: January gives 13:00 in CET, July 14:00 in
        // CEST. The offset must therefore come from the instant shown and not from today's.
        QCOMPARE(panel->_world_time_text(QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC)),
                 QStringLiteral("2024-01-15 13:00:00 CET — Europe/Berlin"));
        QCOMPARE(panel->_world_time_text(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC)),
                 QStringLiteral("2024-07-15 14:00:00 CEST — Europe/Berlin"));

        // No list item has this name, so the box must accept free text. An unknown country empties
        // the zone list.
        panel->country->setCurrentText(QStringLiteral("Atlantis"));
        QCOMPARE(panel->zone->count(), 0);
        QCOMPARE(panel->world_time_label->text(), QStringLiteral("Choose an available country and time zone."));
        panel->check_world_time();
        // Still the one entry from the check under "All time zones": without a zone,
        // check_world_time() records nothing.
        QCOMPARE(panel.history().size(), 1);
    }
};

CVN_TEST_MAIN(TestCalcDatesTime)
#include "tst_calc_dates_time.moc"
