// Canonical decimal texts, checked and rewritten without floating point.
#include "cvn/decimal_text.h"
#include "support/fixtures/test_main.h"

// Checks that canonical_decimal_text accepts plain decimal numbers and rewrites them in one form,
// and that is_positive_decimal_text judges that form. Each accepted result of the first function
// is passed on to the second. Blanks at the ends, a plus sign and extra leading zeros go, while
// trailing zeros after the point stay.
class TestDecimalText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void canonical_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");  // "" for no decimal number
        QTest::addColumn<bool>("positive");
        QTest::newRow("plain") << "1.0850" << "1.0850" << true;
        QTest::newRow("blanks, plus and leading zeros") << " +007.50\t" << "7.50" << true;
        QTest::newRow("trailing zeros kept") << "1.000" << "1.000" << true;
        QTest::newRow("bare fraction") << ".5" << "0.5" << true;
        QTest::newRow("bare point") << "5." << "5" << true;
        // One zero is kept before the point and all those after it, and a value of zero does not
        // count as positive.
        QTest::newRow("zero fraction kept") << "00.000" << "0.000" << false;
        QTest::newRow("tiny but positive") << "0.0000001" << "0.0000001" << true;
        QTest::newRow("negative") << "-0.10" << "-0.10" << false;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("point only") << "." << "" << false;
        QTest::newRow("sign only") << "+" << "" << false;
        QTest::newRow("two signs") << "+-1" << "" << false;
        QTest::newRow("two points") << "1.2.3" << "" << false;
        QTest::newRow("exponent") << "1e3" << "" << false;
        QTest::newRow("infinity") << "Infinity" << "" << false;
        QTest::newRow("inner blank") << "1 000" << "" << false;
        // U+0661 is a digit in Unicode, but only 0 to 9 are taken.
        QTest::newRow("digits of another script") << "\u0661" << "" << false;
    }

    void canonical_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QFETCH(bool, positive);
        const std::optional<QString> result = cvn::canonical_decimal_text(text);
        QCOMPARE(result.value_or(QString()), canonical);
        // A null and an empty string compare equal, so the line above cannot tell a missing result
        // from an empty text. This one can.
        QCOMPARE(result.has_value(), !canonical.isEmpty());
        // Refused texts have nothing to judge, so the positive column has no effect in their rows.
        if (result)
            QCOMPARE(cvn::is_positive_decimal_text(*result), positive);
    }
};

CVN_TEST_MAIN(TestDecimalText)
#include "tst_decimal_text.moc"
