// The zones by country and the world-time line, from the system's tzdata.
#include "studios/calc/world_time.h"

#include "support/fixtures/test_main.h"

using cvn::calc::world_time_line;

namespace {

// Expects an ISO time ending in Z, which makes the result a UTC time.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

}  // namespace

class TestWorldTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_at_fixed_instants_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("line");
        // tzdata has no letters for Singapore's zone, so its abbreviation is the offset itself.
        QTest::newRow("Singapore") << "Asia/Singapore" << utc("2024-07-15T12:00:00Z")
                                   << "2024-07-15 20:00:00 +08 — Asia/Singapore";
        // Berlin is tested on both sides of the clock change: noon UTC is 13:00 CET in January and
        // 14:00 CEST in July. The offset must follow the instant asked about, not today's date.
        QTest::newRow("Berlin in winter") << "Europe/Berlin" << utc("2024-01-15T12:00:00Z")
                                          << "2024-01-15 13:00:00 CET — Europe/Berlin";
        QTest::newRow("Berlin in summer") << "Europe/Berlin" << utc("2024-07-15T12:00:00Z")
                                          << "2024-07-15 14:00:00 CEST — Europe/Berlin";
        QTest::newRow("UTC") << "Etc/UTC" << utc("2024-07-15T12:00:00Z") << "2024-07-15 12:00:00 UTC — Etc/UTC";
        // An empty zone and an unknown one both give the instruction to choose, not a line with a
        // wrong time.
        QTest::newRow("no zone") << "" << utc("2024-07-15T12:00:00Z") << "Choose an available country and time zone.";
        QTest::newRow("unknown zone") << "Nowhere/Town" << utc("2024-07-15T12:00:00Z")
                                      << "Choose an available country and time zone.";
    }

    void lines_at_fixed_instants()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, line);
        QCOMPARE(world_time_line(zone, instant), line);
    }

    void zones_are_listed_by_english_country_names()
    {
        const QMap<QString, QStringList> zones = cvn::calc::country_zones();
        QCOMPARE(zones.value("Singapore"), QStringList{"Asia/Singapore"});
        QVERIFY(zones.value("Germany").contains("Europe/Berlin"));
        QVERIFY2(zones.value("United States").size() > 10, qPrintable(zones.value("United States").join(", ")));
        // Both value() calls return lists that share the map's storage, so the two iterators
        // belong to one array.
        QVERIFY(std::is_sorted(zones.value("United States").cbegin(), zones.value("United States").cend()));
        // UTC belongs to no country, so it may appear only in the list of all zones, checked last.
        for (auto country = zones.cbegin(); country != zones.cend(); ++country)
            QVERIFY2(!country.value().contains("Etc/UTC"), qPrintable(country.key()));
        QVERIFY(cvn::calc::all_zone_ids().contains("Etc/UTC"));
    }
};

CVN_TEST_MAIN(TestWorldTime)
#include "tst_world_time.moc"
