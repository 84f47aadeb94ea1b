// Totals after a discount or a tax.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/percent_totals.h"

using namespace cvn::tallyo;

// Each row gives an amount, a percentage and a kind as text and expects either the exact standard
// text of the total or an error message. The rows with two bad inputs fix which check reports
// first.
class TestPercentTotals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void total_with_percent_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // Trailing zeros count in this comparison: 100 × 0.9 is 90.0, and 100 × 1.08 in the next
        // row is 108.00.
        QTest::newRow("discount") << "100" << "10" << "discount" << "90.0";
        QTest::newRow("tax") << "100" << "8" << "tax" << "108.00";
        QTest::newRow("discount of 100%") << "100" << "100" << "discount" << "0";
        QTest::newRow("tax of 10,000%") << "1" << "10000" << "tax" << "101";
        QTest::newRow("negative amount") << "-50" << "20" << "tax" << "-60.0";
        // The total is cut to 28 digits, a 1 and 27 threes, and not to the 40 of the calculator.
        QTest::newRow("28-digit rounding") << "1" << "33.33333333333333333333333333333" << "tax"
                                           << "1.333333333333333333333333333";
        // 100.01 is within 0 to 10,000, but a discount has this tighter cap.
        QTest::newRow("discount above 100%") << "100" << "100.01" << "discount" << "Discount cannot exceed 100%.";
        QTest::newRow("negative percent") << "100" << "-1" << "tax" << "Percentage must be between 0 and 10,000.";
        QTest::newRow("percent above 10,000") << "100" << "10000.1" << "tax"
                                              << "Percentage must be between 0 and 10,000.";
        QTest::newRow("range before the kind") << "100" << "20000" << "tip"
                                               << "Percentage must be between 0 and 10,000.";
        QTest::newRow("unknown kind") << "100" << "10" << "tip" << "Unknown percentage operation.";
        QTest::newRow("amount read first") << "a" << "b" << "tax" << "Enter a valid decimal number.";
        // NaN is refused as not finite before it is compared with the range.
        QTest::newRow("percent read before its range") << "1" << "NaN" << "tax" << "Numbers must be finite.";
    }

    void total_with_percent()
    {
        QFETCH(QString, amount);
        QFETCH(QString, percent);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QString actual;
        try {
            // The full qualification is needed because this slot has the same name and hides the
            // function.
            actual = QString::fromStdString(cvn::tallyo::total_with_percent(amount, percent, kind).to_standard_text());
        } catch (const CalculationError& error) {
            actual = error.message();
        }
        QCOMPARE(actual, expected);
    }
};

CVN_TEST_MAIN(TestPercentTotals)
#include "tst_percent_totals.moc"
