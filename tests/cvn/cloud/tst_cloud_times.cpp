// Times of the built-in drive: stored date-times shown in Singapore time, and
// the stamp of a trash folder.
#include "cvn/cloud/cloud_times.h"
#include "support/fixtures/test_main.h"

#include <QTimeZone>

// Fixed moments are formatted by stored_time_text and trash_stamp and compared with the exact
// text. Both write Singapore time, eight hours ahead of UTC, whatever zone the machine is in. The
// stamp also carries six digits of microseconds.
class TestCloudTimes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stored_time_text_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QDateTime() << "-";
        QTest::newRow("midnight UTC") << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC) << "2024-03-01 08:00:00";
        // Qt would read this value in the machine's own zone. Taking it as UTC gives the same text
        // on every machine.
        QTest::newRow("without a zone, taken as UTC")
            << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime) << "2024-03-01 08:00:00";
        // 23:30 at five hours behind UTC is 04:30 UTC on 1 January, and 12:30 in Singapore, so the
        // year changes as well.
        QTest::newRow("another offset")
            << QDateTime(QDate(2024, 12, 31), QTime(23, 30), QTimeZone(-5 * 3600)) << "2025-01-01 12:30:00";
    }

    void stored_time_text()
    {
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(cvn::cloud::stored_time_text(value), text);
    }

    void trash_stamp_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("stamp");
        // 2024-03-01T00:00:00Z
        const qint64 base = 1709251200LL * 1000000;
        QTest::newRow("whole second") << base << "20240301-080000-000000";
        QTest::newRow("microseconds kept") << base + 7 << "20240301-080000-000007";
        // The fraction is cut off, not rounded, so the stamp stays within its second.
        QTest::newRow("just before the next second") << base + 999999 << "20240301-080000-999999";
        // Sixteen hours after 08:00 is midnight, so the date moves on to 2 March while UTC is
        // still on 1 March.
        QTest::newRow("across midnight in Singapore") << base + 16 * 3600 * 1000000LL + 1234 << "20240302-000000-001234";
    }

    void trash_stamp()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, stamp);
        const std::chrono::system_clock::time_point when{std::chrono::microseconds(microseconds)};
        QCOMPARE(cvn::cloud::trash_stamp(when), stamp);
    }
};

CVN_TEST_MAIN(TestCloudTimes)
#include "tst_cloud_times.moc"
