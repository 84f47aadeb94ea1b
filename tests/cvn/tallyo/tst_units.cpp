// Unit conversion, transfer-time estimates and readable durations.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/duration_text.h"
#include "cvn/tallyo/units.h"

using namespace cvn::tallyo;

namespace {

// Checks unit conversion, transfer times and duration texts against exact strings. outcome runs a
// call and gives its text, or the message of the CalculationError it threw, so that result rows
// and error rows can share a slot. The call is passed as a lambda because it has to run inside the
// try block. Decimal results are written by to_standard_text, without the rounding that display
// does. Slots named like the function they test hide it, hence the cvn::tallyo:: prefix in those
// calls.
template <typename Operation>
QString outcome(Operation operation)
{
    try {
        const auto result = operation();
        // result is declared const, so decltype gives const QString; a comparison with plain
        // QString would never match.
        if constexpr (std::is_same_v<decltype(result), const QString>)
            return result;
        else
            return QString::fromStdString(result.to_standard_text());
    } catch (const CalculationError& error) {
        return error.message();
    }
}

// Negative durations are written with the minus sign U+2212, while the inputs use the ASCII
// hyphen.
const QString MINUS = QString::fromUtf8("\u2212");

}  // namespace

class TestUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void convert_between_units_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<QString>("expected");
        // 10^9 / 2^30 ends after 21 decimals, so nothing is rounded.
        QTest::newRow("GB to GiB is exact") << "1" << "GB" << "GiB" << true << "0.931322574615478515625";
        // The decimal place of 1.5 is kept: the result is 1536.0, not 1536.
        QTest::newRow("GiB to MiB") << "1.5" << "GiB" << "MiB" << true << "1536.0";
        QTest::newRow("bytes to KB") << "1" << "B" << "KB" << true << "0.001";
        QTest::newRow("hour to minutes") << "1" << "hours" << "minutes" << false << "60";
        QTest::newRow("90 seconds to minutes") << "90" << "seconds" << "minutes" << false << "1.5";
        // 60 / 86400 never ends. The 28 digits are counted from the 6, without the leading zeros.
        QTest::newRow("28 digits") << "1" << "minutes" << "days" << false << "0.0006944444444444444444444444444";
        QTest::newRow("size unit in the time table") << "1" << "GB" << "hours" << false << "Select valid units.";
        QTest::newRow("units are checked before the value") << "abc" << "x" << "B" << true << "Select valid units.";
        QTest::newRow("value is a number") << "1,5" << "B" << "KB" << true << "Enter a valid decimal number.";
        // One GB is 10^9 bytes, which would raise the exponent from 999999 to 1000008.
        QTest::newRow("overflow") << "9e999999" << "GB" << "B" << true
                                  << "The result is outside the supported decimal range.";
    }

    void convert_between_units()
    {
        QFETCH(QString, value);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, sizes);
        QFETCH(QString, expected);
        // Both branches are made a UnitTable, so that the conditional has a single type.
        const UnitTable table = sizes ? UnitTable(SIZE_UNITS) : UnitTable(TIME_UNITS);
        QCOMPARE(outcome([&] { return convert(value, from, to, table); }), expected);
    }

    void convert_result_displays_at_8_places()
    {
        // Without a number of places, display rounds to 8: 0.931322574... becomes 0.93132257.
        QCOMPARE(display(convert(1, "GB", "GiB", SIZE_UNITS)), QStringLiteral("0.93132257"));
    }

    void transfer_seconds_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("size_unit");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("speed_unit");
        QTest::addColumn<QString>("expected");
        // 1 GB is 8 * 10^9 bits, which takes 80 seconds at 10^8 bits a second. With MB/s the next
        // row counts bytes: 2^30 / 10^8 = 10.73741824.
        QTest::newRow("1 GB at 100 Mbps") << "1" << "GB" << "100" << "Mbps" << "80";
        QTest::newRow("1 GiB at 100 MB/s") << "1" << "GiB" << "100" << "MB/s" << "10.73741824";
        QTest::newRow("empty file") << "0" << "MB" << "1" << "MB/s" << "0";
        // Each of these four inputs is refused in some row, and the size unit is reported first.
        // The next row has valid units and shows that the speed is checked before the size.
        QTest::newRow("unknown size unit first") << "-1" << "TB" << "0" << "bps" << "Select a valid file-size unit.";
        QTest::newRow("zero speed before the size") << "-1" << "GB" << "0" << "Mbps" << "Speed must be greater than zero.";
        QTest::newRow("negative speed") << "1" << "GB" << "-5" << "Mbps" << "Speed must be greater than zero.";
        QTest::newRow("negative size") << "-1" << "GB" << "100" << "Mbps" << "File size cannot be negative.";
        QTest::newRow("speed unit last") << "1" << "GB" << "100" << "bps" << "Select Mbps or MB/s.";
        QTest::newRow("speed is a number") << "1" << "GB" << "fast" << "Mbps" << "Enter a valid decimal number.";
    }

    void transfer_seconds()
    {
        QFETCH(QString, size);
        QFETCH(QString, size_unit);
        QFETCH(QString, speed);
        QFETCH(QString, speed_unit);
        QFETCH(QString, expected);
        QCOMPARE(outcome([&] { return cvn::tallyo::transfer_seconds(size, size_unit, speed, speed_unit); }), expected);
    }

    void transfer_seconds_takes_whole_numbers()
    {
        QCOMPARE(QString::fromStdString(cvn::tallyo::transfer_seconds(1, "GB", 100, "Mbps").to_standard_text()),
                 QStringLiteral("80"));
        QCOMPARE(cvn::tallyo::readable_duration(cvn::tallyo::transfer_seconds(1, "GB", 100, "Mbps")),
                 QStringLiteral("0d 0h 1m 20s"));
    }

    void readable_duration_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("80 seconds") << "80" << "0d 0h 1m 20s";
        // 86400 + 3600 + 60 + 1 = 90061, and the .7 is cut off, not rounded up.
        QTest::newRow("fractions dropped") << "90061.7" << "1d 1h 1m 1s";
        // The sign follows the value itself, not its whole seconds, which are zero here. A
        // negative zero is not below zero and gets no sign.
        QTest::newRow("negative below a second") << "-0.5" << MINUS + "0d 0h 0m 0s";
        QTest::newRow("negative zero has no sign") << "-0" << "0d 0h 0m 0s";
        QTest::newRow("negative") << "-3661" << MINUS + "0d 1h 1m 1s";
        // The 26-digit day count does not fit in 64 bits. The remainder is 6400 seconds: 3600 + 46
        // * 60 + 40.
        QTest::newRow("1e30 seconds: days beyond a machine word") << "1e30" << "11574074074074074074074074d 1h 46m 40s";
        QTest::newRow("tiny") << "1e-999999999" << "0d 0h 0m 0s";
        QTest::newRow("far beyond the decimal range") << "1e999999999"
                                                      << "The result is outside the supported decimal range.";
        QTest::newRow("not a number") << "soon" << "Enter a valid decimal number.";
    }

    void readable_duration()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, expected);
        QCOMPARE(outcome([&] { return cvn::tallyo::readable_duration(seconds); }), expected);
    }

    // A value near the top of the range still splits exactly.
    void readable_duration_splits_huge_values_exactly()
    {
        // 8.64 × 10^999999 seconds are exactly 10^999995 days.
        const QString text = cvn::tallyo::readable_duration("8.64e999999");
        // 10^999995 is a 1 with 999995 zeros, so 999996 digits. sizeof also counts the closing
        // null character, which is taken off again.
        QCOMPARE(text.size(), 999996 + qsizetype(sizeof("d 0h 0m 0s") - 1));
        QVERIFY(text.startsWith(QStringLiteral("10000")));
        QVERIFY(text.endsWith(QStringLiteral("00000d 0h 0m 0s")));
    }
};

CVN_TEST_MAIN(TestUnits)
#include "tst_units.moc"
