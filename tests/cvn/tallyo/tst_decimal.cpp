// The decimal type: reading numbers, context arithmetic and the screen text.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"
#include "cvn/tallyo/number.h"

#include <cmath>
#include <limits>

using namespace cvn::tallyo;

namespace {

// Checks a decimal number type from reading through arithmetic to display. Rows hold numbers as
// text; number reads them, a context rounds what add, subtract, multiply and divide give, and
// standard writes the result with its trailing zeros, so exponents and the sign of zero are
// compared too. outcome and shown put the message of a CalculationError in place of a result,
// which lets one expected column hold both. CALCULATION_CONTEXT keeps 40 digits and rounds halves
// to even, while display rounds them away from zero.
const QString INVALID = QStringLiteral("Enter a valid decimal number.");
const QString NOT_FINITE = QStringLiteral("Numbers must be finite.");
const QString RANGE = QStringLiteral("The result is outside the supported decimal range.");
const QString PLACES = QStringLiteral("Decimal places must be between 0 and 12.");

// Gives the text form that keeps trailing zeros, so 3.0 and 3.00, equal by value, still compare as
// different.
QString standard(const Decimal& value)
{
    return QString::fromStdString(value.to_standard_text());
}

// Builds an operand straight from Decimal::parse, without number, for tests that are not about
// reading.
Decimal exact(const char* text)
{
    return Decimal::parse(text);
}

// Takes an operation that returns a Decimal. An exception of another type passes through and fails
// the test.
template <typename Operation>
QString outcome(Operation operation)
{
    try {
        return standard(operation());
    } catch (const CalculationError& error) {
        return error.message();
    }
}

// The counterpart of outcome for display, which returns text already.
QString shown(const QString& value, int places)
{
    try {
        return display(value, places);
    } catch (const CalculationError& error) {
        return error.message();
    }
}

enum class Operation { Add, Subtract, Multiply, Divide };

}  // namespace

// Lets Qt Test carry the enum in a data column. The macro specialises a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestDecimal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void number_reads_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << "42" << "42";
        QTest::newRow("surrounding blanks and sign") << "  +5.50 \n" << "5.50";
        QTest::newRow("trailing point") << "5." << "5";
        QTest::newRow("leading point") << "-.5" << "-0.5";
        QTest::newRow("leading zeros dropped") << "007.25" << "7.25";
        // The value is held as 15 with exponent 2. Writing 1500 would claim two more digits, so
        // the exponent stays in the text.
        QTest::newRow("exponent") << "1.5E3" << "1.5E+3";
        QTest::newRow("negative exponent") << "25e-2" << "0.25";
        // Underscores are dropped wherever they stand, also at the ends and beside the point. A
        // text of nothing else has no digits left and is refused below.
        QTest::newRow("every underscore ignored") << "_1_0_" << "10";
        QTest::newRow("underscore around the point") << "1_._5" << "1.5";
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661\u0662\u0663.\u0664") << "123.4";
        QTest::newRow("fullwidth digits") << QString::fromUtf8("\uff11\uff12") << "12";
        QTest::newRow("negative zero") << "-0" << "-0";
        // Reading does not round: there are more digits here than the 40 of the calculation
        // context, and all come back.
        QTest::newRow("many digits stay exact")
            << "3.14159265358979323846264338327950288419716939937510"
            << "3.14159265358979323846264338327950288419716939937510";
        QTest::newRow("grouping comma") << "1,000" << INVALID;
        // Blanks are stripped at the ends only; inside a number a blank, plain or no-break, makes
        // it invalid.
        QTest::newRow("inner blank") << "1 000" << INVALID;
        QTest::newRow("inner no-break space") << QString::fromUtf8("1\u00a0000") << INVALID;
        QTest::newRow("empty") << "" << INVALID;
        QTest::newRow("point alone") << "." << INVALID;
        QTest::newRow("exponent alone") << "e5" << INVALID;
        QTest::newRow("exponent without digits") << "1e+" << INVALID;
        QTest::newRow("hexadecimal") << "0x10" << INVALID;
        QTest::newRow("letters after digits") << "12abc" << INVALID;
        QTest::newRow("only underscores") << "__" << INVALID;
        // Words for NaN and infinity, in any case and with a sign, get their own message; a near
        // miss such as infinit is just an invalid number.
        QTest::newRow("NaN") << "NaN" << NOT_FINITE;
        QTest::newRow("signalling NaN with payload") << "-sNaN12" << NOT_FINITE;
        QTest::newRow("-inf") << "-inf" << NOT_FINITE;
        QTest::newRow("Infinity in any case") << "+iNfInItY" << NOT_FINITE;
        QTest::newRow("infinite word misspelled") << "infinit" << INVALID;
    }

    void number_reads_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome([&] { return number(text); }), expected);
    }

    void number_reads_doubles_by_their_shortest_text()
    {
        // A double is read through the shortest text that gives it back, so 0.1 becomes 0.1 and
        // not its longer binary value 0.1000000000000000055...
        QCOMPARE(standard(number(0.1)), QStringLiteral("0.1"));
        QCOMPARE(standard(number(1e30)), QStringLiteral("1E+30"));
        QCOMPARE(standard(number(-0.0)), QStringLiteral("-0"));
        QCOMPARE(standard(number(2.0 / 3.0)), QStringLiteral("0.6666666666666666"));
        QCOMPARE(outcome([] { return number(std::numeric_limits<double>::quiet_NaN()); }), NOT_FINITE);
        QCOMPARE(outcome([] { return number(-std::numeric_limits<double>::infinity()); }), NOT_FINITE);
        QCOMPARE(standard(number(-42)), QStringLiteral("-42"));
    }

    // Exponents far past any range saturate instead of overflowing an int64.
    void huge_written_exponents_saturate()
    {
        const Decimal huge = number(QStringLiteral("1e") + QString(150, u'9'));
        QCOMPARE(huge.exponent(), LITERAL_EXPONENT_LIMIT);
        // The three places of 0.001 would lower the exponent by three more, yet it stays at the
        // limit.
        const Decimal tiny = number(QStringLiteral("0.001e-") + QString(150, u'9'));
        QCOMPARE(tiny.exponent(), -LITERAL_EXPONENT_LIMIT);
        QVERIFY(huge.compare(exact("9e999999")) > 0);
        // Saturated values go through the arithmetic like others: a result too large gives the
        // range message, one too small a zero at the lowest exponent, -999999 - 39 = -1000038.
        QCOMPARE(outcome([&] { return CALCULATION_CONTEXT.multiply(huge, huge); }), RANGE);
        QCOMPARE(outcome([&] { return CALCULATION_CONTEXT.multiply(tiny, tiny); }), QStringLiteral("0E-1000038"));
        QCOMPARE(outcome([&] { return CALCULATION_CONTEXT.add(huge, tiny); }), RANGE);
        QCOMPARE(outcome([&] { return CALCULATION_CONTEXT.divide(tiny, huge); }), QStringLiteral("0E-1000038"));
    }

    void huge_written_exponents_stay_exact()
    {
        const Decimal huge = number(QStringLiteral("1.50e10000000000000000000"));
        // This exponent is past the int64 range but is kept digit for digit, unlike the saturated
        // ones above.
        QVERIFY(huge.is_wide());
        QCOMPARE(standard(huge), QStringLiteral("1.50E+10000000000000000000"));
        QCOMPARE(standard(number(QStringLiteral("-7e-99999999999999999999999"))),
                 QStringLiteral("-7E-99999999999999999999999"));
        QVERIFY(huge.compare(number(QStringLiteral("1.49e10000000000000000000"))) > 0);
        QVERIFY(huge.compare(number(QStringLiteral("1e10000000000000000001"))) < 0);
        // 1.50 and 15 with an exponent one lower are the same value, so the comparison has to
        // treat such exponents exactly.
        QCOMPARE(huge.compare(number(QStringLiteral("15e9999999999999999999"))), 0);
        QVERIFY(!number(QStringLiteral("1e999999999999999999")).is_wide());
    }

    void context_arithmetic_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("expected");

        QTest::newRow("exact sum keeps the smaller exponent") << Operation::Add << "1.0" << "2.00" << "3.00";
        // The sum aims at the smaller exponent, -50, but 40 digits starting at 1 reach only to
        // -39, hence 39 zeros.
        QTest::newRow("zero addend lends its places")
            << Operation::Add << "1" << "0E-50" << "1.000000000000000000000000000000000000000";
        // 5E-40 is half a unit of the fortieth digit. That digit is 0, which is even, so the tie
        // goes down; 5.1E-40 in the next row is past the half and goes up.
        QTest::newRow("tie to even through the last digit")
            << Operation::Add << "1" << "5E-40" << "1.000000000000000000000000000000000000000";
        QTest::newRow("above the tie rounds up")
            << Operation::Add << "1" << "5.1E-40" << "1.000000000000000000000000000000000000001";
        // Written out in full, this sum would span two million digits. The expected text is the
        // large operand padded to 40 digits, as a rounded result is.
        QTest::newRow("gap of two million places, sum")
            << Operation::Add << "1E+999999" << "1E-999999" << "1.000000000000000000000000000000000000000E+999999";
        QTest::newRow("gap of two million places, difference")
            << Operation::Subtract << "1" << "1E-999999" << "1.000000000000000000000000000000000000000";
        QTest::newRow("gap below a rounding tie")
            << Operation::Subtract << "1.0000000000000000000000000000000000000005" << "1E-999999"
            << "1.000000000000000000000000000000000000000";
        // Dropping the tiny addend would leave an exact tie, which goes to the even 0. The final 1
        // shows that it still tips the rounding.
        QTest::newRow("gap above a rounding tie")
            << Operation::Add << "1.0000000000000000000000000000000000000005" << "1E-999999"
            << "1.000000000000000000000000000000000000001";
        // Opposite values give a positive zero that keeps the two places of 1.50. Two negative
        // zeros, below, give -0.
        QTest::newRow("cancelling to +0") << Operation::Add << "-1.5" << "1.50" << "0.00";
        QTest::newRow("zero plus negative zero") << Operation::Add << "0" << "-0" << "0";
        QTest::newRow("two negative zeros") << Operation::Add << "-0" << "-0" << "-0";
        QTest::newRow("negative zero product") << Operation::Multiply << "-1" << "0" << "-0";
        QTest::newRow("zero quotient takes the sign") << Operation::Divide << "0" << "-3" << "-0";
        // A zero has no digits to lose, so its exponent is moved into the range and no overflow is
        // reported.
        QTest::newRow("zero exponent clamps to the range") << Operation::Multiply << "0E+2000000" << "1" << "0E+999999";
        QTest::newRow("product rounds to 40 digits")
            << Operation::Multiply << "12345678901234567890123" << "98765432109876543210987"
            << "1.219326311370217952261797134336296860222E+45";
        // An exact quotient aims at the left exponent less the right one, here -2, and takes more
        // places only where it needs them, as 1 / 4 does.
        QTest::newRow("exact quotient keeps the ideal exponent") << Operation::Divide << "1.00" << "1" << "1.00";
        QTest::newRow("exact quotient drops spare zeros") << Operation::Divide << "1" << "4" << "0.25";
        QTest::newRow("exact quotient with positive exponent") << Operation::Divide << "6E+3" << "2" << "3E+3";
        QTest::newRow("inexact quotient") << Operation::Divide << "-2" << "3"
                                          << "-0.6666666666666666666666666666666666666667";
        // The true quotient has 40 digits and then .5, a tie with an even 0 before it, so it
        // rounds down.
        QTest::newRow("quotient tie is decided by the remainder")
            << Operation::Divide << "10000000000000000000000000000000000000005" << "10"
            << "1000000000000000000000000000000000000000";
        QTest::newRow("huge dividend digits") << Operation::Divide << QString(120, u'9') << "7"
                                              << "1.428571428571428571428571428571428571429E+119";
        QTest::newRow("division by zero") << Operation::Divide << "1" << "0E+5" << "Division by zero is undefined.";
        QTest::newRow("overflow") << Operation::Multiply << "9.9E+999999" << "10" << RANGE;
        // Forty nines and a half round up to 10^40, which with E+999960 is 1E+1000000, one past
        // the largest exponent. Without the half, in the row for the largest value, the number
        // still fits.
        QTest::newRow("overflow by the rounding carry")
            << Operation::Add << "9999999999999999999999999999999999999999.5E+999960" << "0" << RANGE;
        QTest::newRow("largest value") << Operation::Add << "9999999999999999999999999999999999999999E+999960" << "0"
                                       << "9.999999999999999999999999999999999999999E+999999";
        // Below 1E-999999 digits are given up: the last place stays at -1000038, so a leading
        // exponent of -1000031 leaves 8 digits.
        QTest::newRow("subnormal rounding")
            << Operation::Divide << "2E-1000030" << "3" << "6.6666667E-1000031";
        // The product, -1E-1200000, lies far below the last place and becomes a zero that keeps
        // its sign.
        QTest::newRow("underflow to signed zero") << Operation::Multiply << "-1E-600000" << "1E-600000"
                                                  << "-0E-1000038";
    }

    void context_arithmetic()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, expected);
        // The operands are read outside outcome, so an expected message can come only from the
        // arithmetic.
        const Decimal a = number(left);
        const Decimal b = number(right);
        const QString actual = outcome([&] {
            switch (operation) {
            case Operation::Add: return CALCULATION_CONTEXT.add(a, b);
            case Operation::Subtract: return CALCULATION_CONTEXT.subtract(a, b);
            case Operation::Multiply: return CALCULATION_CONTEXT.multiply(a, b);
            // Divide leaves the switch for the return after it, so the lambda returns a value on
            // every path.
            case Operation::Divide: break;
            }
            return CALCULATION_CONTEXT.divide(a, b);
        });
        QCOMPARE(actual, expected);
    }

    void general_context_uses_28_digits()
    {
        QCOMPARE(standard(GENERAL_CONTEXT.divide(exact("1"), exact("3"))),
                 QStringLiteral("0.3333333333333333333333333333"));
        // 1 / 3E-999999 is a third of 1E+999999, so the leading exponent is 999998 and the result
        // is still in range.
        QCOMPARE(standard(GENERAL_CONTEXT.divide(exact("1"), exact("3E-999999"))),
                 QStringLiteral("3.333333333333333333333333333E+999998"));
    }

    void compare_orders_by_value_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected");
        QTest::newRow("zeros are equal") << "-0" << "0E+5" << 0;
        QTest::newRow("trailing zeros are equal") << "1.50" << "1.5" << 0;
        QTest::newRow("by leading exponent") << "9" << "10" << -1;
        QTest::newRow("by digits") << "1.25" << "1.3" << -1;
        QTest::newRow("negatives reverse") << "-1.25" << "-1.3" << 1;
        QTest::newRow("sign first") << "-5" << "0.1" << -1;
        QTest::newRow("tiny positive above zero") << "1E-999999" << "0" << 1;
    }

    void compare_orders_by_value()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        QCOMPARE(number(left).compare(number(right)), expected);
        // Swapping the operands must flip the sign. For equal values the result is 0 both ways.
        QCOMPARE(number(right).compare(number(left)), -expected);
    }

    void standard_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "123.450" << "123.450";
        QTest::newRow("small stays positional") << "0.000001" << "0.000001";
        // A leading digit in the sixth place is still written out, as in the row above; from the
        // seventh on, the text turns scientific.
        QTest::newRow("smaller turns scientific") << "0.0000001" << "1E-7";
        QTest::newRow("positive exponent") << "1.20E3" << "1.20E+3";
        QTest::newRow("zero with places") << "0.00" << "0.00";
        QTest::newRow("negative zero") << "-0" << "-0";
    }

    void standard_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(standard(number(text)), expected);
    }

    void display_rounds_half_away_from_zero_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.5 at 0") << "0.5" << 0 << "1";
        QTest::newRow("1.5 at 0") << "1.5" << 0 << "2";
        // 2.5 tells this rule apart from rounding to even, which would give 2; 1.5 gives 2 under
        // both.
        QTest::newRow("2.5 at 0") << "2.5" << 0 << "3";
        QTest::newRow("-2.5 at 0") << "-2.5" << 0 << "-3";
        QTest::newRow("whole numbers keep their zeros") << "1200" << 0 << "1200";
        QTest::newRow("half of the eighth place") << "0.000000005" << 8 << "0.00000001";
        QTest::newRow("below half of the eighth place") << "0.0000000049999" << 8 << "0";
        QTest::newRow("negative rounding to zero") << "-0.000000001" << 8 << "-0";
        QTest::newRow("negative zero") << "-0" << 8 << "-0";
        QTest::newRow("trailing zeros removed") << "123.4500" << 2 << "123.45";
        QTest::newRow("point removed") << "100" << 2 << "100";
        QTest::newRow("exponent written out") << "1.5E+5" << 8 << "150000";
        QTest::newRow("no scientific notation") << "1E-7" << 8 << "0.0000001";
        // A result may have 40 digits in all: 32 before the point and 8 after it just fit. 10^32
        // has 33 before the point and is refused, also when only rounding reaches it. The limits
        // below follow the same sum, 38 + 2 and 28 + 12.
        QTest::newRow("just below 10^32 at 8")
            << "99999999999999999999999999999999.123456784" << 8 << "99999999999999999999999999999999.12345678";
        QTest::newRow("10^32 at 8") << "1E+32" << 8 << RANGE;
        QTest::newRow("rounding up to 10^32 at 8") << "99999999999999999999999999999999.999999995" << 8 << RANGE;
        QTest::newRow("10^38 at 2") << "1E+38" << 2 << RANGE;
        QTest::newRow("just below 10^38 at 2") << "99999999999999999999999999999999999999.994" << 2
                                               << "99999999999999999999999999999999999999.99";
        QTest::newRow("half of the twelfth place") << "0.0000000000005" << 12 << "0.000000000001";
        QTest::newRow("just below 10^28 at 12") << "9999999999999999999999999999.9999999999994" << 12
                                                << "9999999999999999999999999999.999999999999";
        QTest::newRow("10^28 at 12") << "1E+28" << 12 << RANGE;
        // Exponents far outside the context's range are still answered: below the places with a
        // signed zero, above the range with the range message.
        QTest::newRow("far below the places") << "1E-999999999999" << 8 << "0";
        QTest::newRow("far below the places, negative") << "-1E-999999999999" << 8 << "-0";
        QTest::newRow("far above the range") << "1E+999999999999" << 0 << RANGE;
        QTest::newRow("places 13") << "1" << 13 << PLACES;
        QTest::newRow("places -1") << "1" << -1 << PLACES;
        // Both arguments are bad. The message is the one about the number, so it is read before
        // the places are checked.
        QTest::newRow("the number is read first") << "abc" << 13 << INVALID;
    }

    void display_rounds_half_away_from_zero()
    {
        QFETCH(QString, value);
        QFETCH(int, places);
        QFETCH(QString, expected);
        QCOMPARE(shown(value, places), expected);
    }

    void display_takes_every_kind_of_value()
    {
        QCOMPARE(display(0.1), QStringLiteral("0.1"));
        // With no places given, 8 are used: 0.000277777... becomes 0.00027778.
        QCOMPARE(display(1.0 / 3600.0), QStringLiteral("0.00027778"));
        QCOMPARE(display(7), QStringLiteral("7"));
        QCOMPARE(display(exact("2.345"), 2), QStringLiteral("2.35"));
        QCOMPARE(display("12.5", 0), QStringLiteral("13"));
    }
};

CVN_TEST_MAIN(TestDecimal)
#include "tst_decimal.moc"
