// Expressions typed into the calculator: calculate, then display at 8 places.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculate.h"
#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/number.h"

using namespace cvn::tallyo;

namespace {

// The messages are spelled out here, so a change of wording in the calculator shows up as a
// failing row.
const QString SYNTAX = QString::fromUtf8("Invalid expression. Use numbers, +, \u2212, \u00d7, \u00f7 and brackets.");
const QString CONTENT = QStringLiteral("Only arithmetic and brackets are allowed.");
const QString PERCENT = QStringLiteral("Place % after a number or closing bracket.");
const QString RANGE = QStringLiteral("The result is outside the supported decimal range.");
const QString LENGTH = QStringLiteral("Enter an expression of at most 200 characters.");

// What the result line would show after "Result: " or "Error: ".
QString shown(const QString& expression)
{
    // Both calculate and display may throw, and either message becomes the result. That lets
    // values and errors share one expected column.
    try {
        return display(calculate(expression), 8);
    } catch (const CalculationError& error) {
        return error.message();
    }
}

QString repeated_sum(int ones)
{
    // Three ones give "1+1+1". Even 34 of them make just 67 characters, so these rows stay clear
    // of the length limit.
    QStringList terms;
    for (int i = 0; i < ones; ++i)
        terms << QStringLiteral("1");
    return terms.join(u'+');
}

QString nested(int brackets, const QString& inner)
{
    return QString(brackets, u'(') + inner + QString(brackets, u')');
}

}  // namespace

// Two tables drive the checks: one compares the text after display has rounded to 8 places, the
// other the value of calculate before any display rounding. Rows on precision often need both to
// show which of the two stages did the rounding.
class TestExpressions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shows_the_result_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");

        QTest::newRow("0.1+0.2 is exact") << "0.1+0.2" << "0.3";
        QTest::newRow("1/3") << "1/3" << "0.33333333";
        QTest::newRow("2/3 rounds half up on screen") << "2/3" << "0.66666667";
        // 1/3 is held as 40 threes, so the product is 40 nines after the point; rounding that to 8
        // places gives 1.
        QTest::newRow("1/3*3 rounds back to 1") << "1/3*3" << "1";

        QTest::newRow("tax by percent") << QString::fromUtf8("200 \u00d7 (1 + 8%)") << "216";
        // 10% is 0.1 wherever it stands, not a tenth of the number before it, so the answer is
        // 100.1 and not 110.
        QTest::newRow("percent is plain division") << "100 + 10%" << "100.1";
        QTest::newRow("50%") << "50%" << "0.5";
        QTest::newRow("bracket percent") << "(50)%" << "0.5";
        QTest::newRow("percent of a percent") << "(5%)%" << "0.0005";
        QTest::newRow("sign stays outside the percent") << "-5%" << "-0.05";
        QTest::newRow("percent of an exponent number") << "1e2%" << "1";
        QTest::newRow("percent in a comment still checked") << "1 # 50%" << "1";

        QTest::newRow("minus sign U+2212") << QString::fromUtf8("7 \u2212 2") << "5";
        QTest::newRow("division sign") << QString::fromUtf8("7 \u00f7 2") << "3.5";
        QTest::newRow("sign binds tighter than *") << "2*-3" << "-6";
        QTest::newRow("sign after minus") << "1 - - 2" << "3";
        QTest::newRow("brackets add nothing") << "((1))" << "1";
        QTest::newRow("tabs between tokens") << "1\t+\t2" << "3";
        // Grouping from the right would give 8/(2/2) = 8.
        QTest::newRow("left to right") << "8/2/2" << "2";
        QTest::newRow("precedence") << "2+3*4" << "14";

        // The operand has 32 + 9 = 41 digits, so the addition must drop the final 5. It is a tie
        // after an even 8, which stays, and display then has nothing left to round.
        QTest::newRow("40-digit rounding of a sum, ties to even")
            << "12345678901234567890123456789012.123456785 + 0" << "12345678901234567890123456789012.12345678";
        // The same number without an operation keeps its 41 digits, so display meets the 5 itself
        // and rounds it up to 9.
        QTest::newRow("literal stays exact until display rounds half up")
            << "12345678901234567890123456789012.123456785" << "12345678901234567890123456789012.12345679";
        // Rounding at 8 places carries into a 33rd whole digit, and 33 + 8 = 41 digits is more
        // than the 40 available.
        QTest::newRow("display overflows at 41 digits") << "99999999999999999999999999999999.999999995" << RANGE;

        QTest::newRow("leading zero with a point") << "07.5" << "7.5";
        QTest::newRow("underscore between digits") << "1_000 + 1" << "1001";
        // Leading zeros are accepted when the whole number is zero; "07" below is refused.
        QTest::newRow("all zeros") << "00" << "0";
        QTest::newRow("negative zero product") << "-1*0" << "-0";
        // The first zero becomes -0, and -0 minus 0 keeps the minus. Treating the sign as a
        // subtraction from zero would give +0 instead.
        QTest::newRow("unary minus flips the sign of zero") << "-0-0" << "-0";
        QTest::newRow("difference of equal values is +0") << "1-1" << "0";
        QTest::newRow("point forms") << "5. + .5" << "5.5";

        QTest::newRow("percent with a blank before it") << "5 %" << PERCENT;
        QTest::newRow("percent first") << "%5" << PERCENT;
        QTest::newRow("percent before a number") << "5%3" << PERCENT;
        QTest::newRow("double percent") << "50%%" << PERCENT;
        QTest::newRow("percent before a bracket") << "5%(" << PERCENT;
        QTest::newRow("percent after a name") << "x %" << PERCENT;
        QTest::newRow("percent before a comment") << "5% # note" << PERCENT;
        // The percent sign is well placed after a closing bracket, so the stray bracket is what
        // gets reported, with a message of its own rather than the general one for "1+2)".
        QTest::newRow("percent after an unmatched bracket") << "1)%" << "Invalid expression. Check brackets.";

        QTest::newRow("two numbers side by side") << "2 3" << SYNTAX;
        QTest::newRow("unclosed bracket") << "(1+2" << SYNTAX;
        QTest::newRow("unopened bracket") << "1+2)" << SYNTAX;
        QTest::newRow("leading zero whole number") << "07" << SYNTAX;
        QTest::newRow("missing operand") << "1+" << SYNTAX;
        QTest::newRow("underscore before percent") << "1_000%" << SYNTAX;
        QTest::newRow("double underscore") << "1__0" << SYNTAX;
        QTest::newRow("trailing underscore") << "1_" << SYNTAX;
        QTest::newRow("character outside formulas") << "1 $ 2" << SYNTAX;
        QTest::newRow("assignment") << "x = 1" << SYNTAX;
        QTest::newRow("unclosed quote") << "'abc" << SYNTAX;
        QTest::newRow("not after an operator") << "2 * not 3" << SYNTAX;
        QTest::newRow("Unicode digit") << QString::fromUtf8("\u0661 + 1") << SYNTAX;
        // The text is not blank, so it passes the length check, but it holds no expression.
        QTest::newRow("only a comment") << "# 5" << SYNTAX;

        // A bracket straight after a number reads as a call and not as multiplication, so it is
        // refused as content, while "2 3" is a syntax error.
        QTest::newRow("call after a number") << "2(3)" << CONTENT;
        QTest::newRow("call after a bracket") << "(1)(2)" << CONTENT;
        QTest::newRow("power") << "2**3" << CONTENT;
        QTest::newRow("floor division") << "7//2" << CONTENT;
        QTest::newRow("name") << "abc" << CONTENT;
        QTest::newRow("pi") << "pi" << CONTENT;
        QTest::newRow("true") << "true" << CONTENT;
        QTest::newRow("comma between values") << "1,2" << CONTENT;
        QTest::newRow("imaginary number") << "2j" << CONTENT;
        QTest::newRow("shift") << "1 << 2" << CONTENT;
        QTest::newRow("bitwise") << "1 & 2 | 3 ^ 4" << CONTENT;
        QTest::newRow("inversion") << "~1" << CONTENT;
        QTest::newRow("comparison") << "1 < 2" << CONTENT;
        QTest::newRow("membership") << "1 not in 2" << CONTENT;
        QTest::newRow("boolean words") << "1 and not 2 or 3" << CONTENT;
        QTest::newRow("square brackets") << "[1, 2]" << CONTENT;
        QTest::newRow("curly brackets") << "{1: 2}" << CONTENT;
        QTest::newRow("quoted text") << "'1' + 2" << CONTENT;
        QTest::newRow("attribute") << "(1).real" << CONTENT;
        QTest::newRow("subscript") << "x[1]" << CONTENT;
        // The percent sign follows a digit, so its placement passes and the name is refused.
        QTest::newRow("number followed by a percent of a name") << "x12%" << CONTENT;

        QTest::newRow("hexadecimal") << "0x1F" << "Enter a valid decimal number.";
        QTest::newRow("octal") << "0o17 + 1" << "Enter a valid decimal number.";
        QTest::newRow("binary") << "0b101" << "Enter a valid decimal number.";

        // Evaluation runs from left to right and stops at the first error, so this row and the
        // next swap the operands and expect different messages.
        QTest::newRow("division met first") << "1/0 + abc" << "Division by zero is undefined.";
        QTest::newRow("content met first") << "abc + 1/0" << CONTENT;
        QTest::newRow("zero by zero") << "0/0" << "Division by zero is undefined.";
        // The power is refused before its operands are worked out; otherwise the division by zero
        // would be reported.
        QTest::newRow("refused construct is not evaluated") << "(1/0)**2" << CONTENT;

        QTest::newRow("33 numbers") << repeated_sum(33) << "33";
        QTest::newRow("34 numbers") << repeated_sum(34) << "Expression is too complex.";
        // An odd number of signs leaves -1. This row and the next mark the two sides of the
        // complexity limit.
        QTest::newRow("49 signs") << QString(49, u'-') + u'1' << "-1";
        QTest::newRow("50 signs") << QString(50, u'-') + u'1' << "Expression is too complex.";
        QTest::newRow("30 nested brackets") << nested(30, "1") << "1";
        QTest::newRow("31 nested brackets") << nested(31, "1") << "Too many nested brackets.";
        // The percent sign uses up a bracket level of its own, so 30 written pairs around it
        // exceed a limit that 30 pairs around a plain 1 still meet.
        QTest::newRow("percent brackets count too") << nested(30, "1%") << "Too many nested brackets.";

        // Size has two messages: 1e1001 here is too large, while 1e1000000 in the next row leaves
        // the decimal range.
        QTest::newRow("too large") << "1e1000*10" << "The result is too large.";
        QTest::newRow("exponent overflow") << "1e999999*10" << RANGE;
        QTest::newRow("underflow reaches zero") << "1e-999999/1e999999" << "0";
        // Literals keep their exponents exactly, however far past the range they lie.
        QTest::newRow("quotient of huge literals") << "1e10000000000000000000/1e9999999999999999999" << "10";
        // Both exponents are wider than 64 bits, yet their sum is exactly -1, giving 0.1.
        QTest::newRow("product of huge and tiny literals")
            << "1e-99999999999999999999999*1e99999999999999999999998" << "0.1";
        // The exact difference is 9e9999999999999999998, still far out of range. In the next row
        // the operands cancel to zero, which can be represented.
        QTest::newRow("difference of huge literals") << "1e9999999999999999999 - 1e9999999999999999998" << RANGE;
        QTest::newRow("equal huge literals cancel") << "1e9999999999999999999 - 1e9999999999999999999" << "0";
        QTest::newRow("tiny literal beside one") << "1 + 1e-99999999999999999999" << "1";
        // The exponents differ by one, so the quotient is 2e1 = 20. The text is 195 characters
        // long and stays within the limit.
        QTest::newRow("exponents of 95 digits")
            << "2e" + QString(95, u'7') + "/1e" + QString(94, u'7') + "6" << "20";

        QTest::newRow("empty") << "" << LENGTH;
        QTest::newRow("only blanks") << "   " << LENGTH;
        QTest::newRow("201 characters") << QString(201, u'1') << LENGTH;
        // 2 + 198 = 200 characters, exactly the limit; the run of zeros is a valid zero.
        QTest::newRow("200 characters") << QStringLiteral("1+") + QString(198, u'0') << "1";
    }

    void shows_the_result()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        QCOMPARE(shown(expression), expected);
    }

    void returns_the_exact_value_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // The literal has more than 40 digits and comes back whole, because rounding belongs to
        // operations and not to reading.
        QTest::newRow("a literal keeps every digit") << "1.2345678901234567890123456789012345678901234567890"
                                                     << "1.2345678901234567890123456789012345678901234567890";
        QTest::newRow("a huge literal alone") << "9e1000" << "9E+1000";
        QTest::newRow("division rounds to 40 digits") << "2/3" << "0.6666666666666666666666666666666666666667";
        // Unary plus does not round to 40 digits, unlike adding 0 in the table above.
        QTest::newRow("unary plus is exact") << "+1.0000000000000000000000000000000000000000005"
                                              << "1.0000000000000000000000000000000000000000005";
        QTest::newRow("exact sums keep trailing zeros") << "1.50 + 1" << "2.50";
        // Below 10^-999999 only the digits down to 10^-1000038 remain: 39 here.
        // Below 10^-999999 only the digits down to 10^-1000038 remain: 39 here.
        QTest::newRow("subnormal result keeps fewer digits") << "1e-999999 / 3" << "3.33333333333333333333333333333333333333E-1000000";
        // The true exponent of -1999998 lies far below the smallest one, -999999 - 39 = -1000038,
        // so the digits vanish while the sign and that lowest exponent remain.
        QTest::newRow("underflow keeps the sign") << "-1e-999999 / 1e999999" << "-0E-1000038";
    }

    void returns_the_exact_value()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        // Nothing is caught here: these rows all expect a value, and an error thrown by calculate
        // fails the test.
        QCOMPARE(QString::fromStdString(calculate(expression).to_standard_text()), expected);
    }

    // A long code point counts once towards the limit.
    void counts_characters_not_utf16_units()
    {
        const QString emoji = QString::fromUtf8("\U0001F600");
        // The emoji takes two UTF-16 units, so this text has 201 units but 1 + 198 + 1 = 200
        // characters. It passes the length check and fails on syntax; one more blank tips it over
        // the limit.
        QCOMPARE(shown(QStringLiteral("1") + QString(198, u' ') + emoji), SYNTAX);
        QCOMPARE(shown(QStringLiteral("1") + QString(199, u' ') + emoji), LENGTH);
    }
};

CVN_TEST_MAIN(TestExpressions)
#include "tst_expressions.moc"
