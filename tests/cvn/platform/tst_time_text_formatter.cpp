// The fast time texts of large listings must equal the QTimeZone ones.
#include "cvn/platform/time_text_formatter.h"

#include "cvn/platform/time_text.h"
#include "support/fixtures/test_main.h"

#include <QDateTime>

// Compares the text TimeTextFormatter gives for a count of seconds with the one time_text() gives
// for the same instant as a UTC QDateTime. The table uses a fresh formatter for each row, while
// the last slot takes one formatter through several instants, so a value wrongly kept from an
// earlier call would show.
class TestTimeTextFormatter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_equal_the_time_zone_conversion_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("one second before the epoch") << qint64(-1);
        QTest::newRow("2024-03-01 00:00 UTC") << qint64(1709251200);
        QTest::newRow("leap day 2000") << qint64(951782400);
        // This second and the next lie on either side of the change: local time goes from
        // 1981-12-31 23:59:59 to 1982-01-01 00:30:00.
        QTest::newRow("last second at UTC+7:30") << qint64(378664199);
        QTest::newRow("first second at UTC+8") << qint64(378664200);
        QTest::newRow("1900") << qint64(-2208988800);
        QTest::newRow("year 1") << qint64(-62135596800);
        QTest::newRow("before year 1") << qint64(-62135596801);
        QTest::newRow("late 9999") << qint64(253402214400);
        QTest::newRow("year 10000") << qint64(253402300800);
    }

    void texts_equal_the_time_zone_conversion()
    {
        QFETCH(qint64, seconds);
        cvn::platform::TimeTextFormatter formatter;
        QCOMPARE(formatter.text(seconds), cvn::platform::time_text(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)));
    }

    void one_formatter_follows_offset_changes()
    {
        // Back and forth across Singapore's change from UTC+7:30 to UTC+8 in 1982.
        cvn::platform::TimeTextFormatter formatter;
        for (const qint64 seconds : {1709251200LL, 0LL, 378664199LL, 378664200LL, 1709251200LL, -2208988800LL, 5LL}) {
            QCOMPARE(formatter.text(seconds),
                     cvn::platform::time_text(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)));
        }
        // A fixed text also catches both functions sharing a wrong zone: 00:00 UTC plus eight
        // hours is 08:00:00.
        QCOMPARE(formatter.text(1709251200), QStringLiteral("2024-03-01 08:00:00"));
    }
};

CVN_TEST_MAIN(TestTimeTextFormatter)
#include "tst_time_text_formatter.moc"
