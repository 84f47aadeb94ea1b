// Any text of at most 200 characters gives a value or one of the calculator's
// messages: random and adversarial expressions, seeded so runs repeat.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculate.h"
#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/number.h"

#include <QSet>

#include <random>

using namespace cvn::tallyo;

namespace {

constexpr int RANDOM_TEXTS = 12000;
constexpr int FRAGMENT_TEXTS = 12000;
constexpr int MAX_LENGTH = 200;

const QSet<QString>& calculate_messages()
{
    static const QSet<QString> messages = {
        QStringLiteral("Enter a valid decimal number."),
        QStringLiteral("Enter an expression of at most 200 characters."),
        QStringLiteral("Place % after a number or closing bracket."),
        QStringLiteral("Invalid expression. Check brackets."),
        QString::fromUtf8("Invalid expression. Use numbers, +, \u2212, \u00d7, \u00f7 and brackets."),
        QStringLiteral("Expression is too complex."),
        QStringLiteral("Too many nested brackets."),
        QStringLiteral("Division by zero is undefined."),
        QStringLiteral("Only arithmetic and brackets are allowed."),
        QStringLiteral("The result is outside the supported decimal range."),
        QStringLiteral("The result is too large."),
    };
    return messages;
}

// Checks one expression; returns whether it gave a value.
bool check(const QString& expression)
{
    Decimal value;
    try {
        value = calculate(expression);
    } catch (const CalculationError& error) {
        if (!calculate_messages().contains(error.message()))
            QTest::qFail(qPrintable(QStringLiteral("unexpected message %1 for %2").arg(error.message(), expression)),
                         __FILE__, __LINE__);
        return false;
    }
    // Results are rounded to 40 digits; only a lone number keeps more.
    if (value.digits() > MAX_LENGTH || (!value.is_zero() && value.adjusted() > 1000))
        QTest::qFail(qPrintable(QStringLiteral("oversized result for ") + expression), __FILE__, __LINE__);
    try {
        const QString text = display(value, 8);
        if (text.size() > 42)
            QTest::qFail(qPrintable(QStringLiteral("oversized text for ") + expression), __FILE__, __LINE__);
    } catch (const CalculationError& error) {
        if (error.message() != QStringLiteral("The result is outside the supported decimal range."))
            QTest::qFail(qPrintable(QStringLiteral("display failed for ") + expression), __FILE__, __LINE__);
    }
    return true;
}

class TextSource {
public:
    explicit TextSource(uint64_t seed) : random_(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Characters of every class the tokenizer knows, and some it does not.
    QString random_characters()
    {
        static const QString alphabet = QString::fromUtf8(
            "0123456789012345678901234567890123456789....eeEE++--**//%%%(((())))  \t_xjJaon#,[]{}'\"<>=!&|^~:@;$"
            "\u00d7\u00f7\u2212\u0661\u00a0\uff11");
        QString text;
        const int length = pick(0, MAX_LENGTH);
        for (int i = 0; i < length; ++i) {
            const int choice = pick(0, 60);
            if (choice == 0)
                text += QString::fromUtf8("\U0001F600");  // a surrogate pair
            else if (choice == 1)
                text += QChar(char16_t(0xD800));  // a lone surrogate
            else if (choice == 2)
                text += QChar(u'\0');
            else
                text += alphabet[pick(0, int(alphabet.size()) - 1)];
        }
        return text;
    }

    // Joins pieces that stress the arithmetic: huge exponents, long digit
    // runs, deep brackets and percent chains.
    QString random_fragments()
    {
        static const QStringList fragments = {
            "1e999999", "9e999999", "1e-999999", "5e-1000038", "1e" + QString(18, u'9'), "1e-" + QString(40, u'9'),
            QString(60, u'9'), "0." + QString(50, u'0') + "1", "7", "3", "0", "00", ".5", "1_000", "+", "-", "*", "/",
            "%", "(", ")", "((", "))", " ", "0x1F", "abc", "**", ",", "2j", "#", "e", "e+", "1.",
        };
        QString text;
        const int pieces = pick(1, 80);
        for (int i = 0; i < pieces && text.size() < MAX_LENGTH; ++i)
            text += fragments[pick(0, int(fragments.size()) - 1)];
        return text.left(pick(0, 1) ? MAX_LENGTH : text.size());
    }

private:
    std::mt19937_64 random_;
};

QStringList adversarial_texts()
{
    QStringList texts = {
        QString(200, u'9'),
        "1" + QString(199, u'0'),
        "0." + QString(197, u'0') + "1",
        "1/" + QString(198, u'7'),
        QString(198, u'7') + "/3",
        QString(100, u'9') + "*" + QString(99, u'9'),
        "1e999999*1e999999",
        "1e-999999*1e-999999",
        "9e999999+9e-999999",
        "1e999999-1e-999999",
        "1e-999999/1e999999",
        "1e" + QString(198, u'9'),
        "1e-" + QString(197, u'9'),
        "1e" + QString(97, u'9') + "/1e-" + QString(96, u'9'),
        "1e" + QString(97, u'9') + "*1e-" + QString(96, u'9'),
        "0e" + QString(198, u'9'),
        QString(99, u'(') + "1" + QString(99, u')'),
        QString(200, u'('),
        QString(199, u'-') + "1",
        QString(199, u'+') + "1",
        QString(66, u'(') + "1" + QString(66, u')'),
        QString(200, u'%'),
    };
    QString percents = "1";
    while (percents.size() + 3 <= 200)
        percents = "(" + percents + ")%";
    texts << percents;
    QString signs_and_brackets;
    while ((signs_and_brackets.size() + 2) / 2 * 3 + 1 <= 200)
        signs_and_brackets += "-(";
    texts << signs_and_brackets + "1" + QString(signs_and_brackets.size() / 2, u')');
    QString chain = "1";
    while (chain.size() + 2 <= 200)
        chain += "/3";
    texts << chain;
    QString percent_sum = "1%";
    while (percent_sum.size() + 3 <= 200)
        percent_sum += "+1%";
    texts << percent_sum;
    return texts;
}

}  // namespace

class TestExpressionFuzz : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void adversarial_texts_end_in_a_value_or_a_message()
    {
        for (const QString& text : adversarial_texts()) {
            QVERIFY2(text.size() <= MAX_LENGTH, qPrintable(text));
            check(text);
        }
    }

    void random_characters_end_in_a_value_or_a_message()
    {
        TextSource source(0x7a11);
        int values = 0;
        for (int i = 0; i < RANDOM_TEXTS; ++i)
            values += check(source.random_characters()) ? 1 : 0;
        // Control: the texts are not all refused at the first check.
        QVERIFY(values > 0);
    }

    void random_fragments_end_in_a_value_or_a_message()
    {
        TextSource source(0x7a12);
        int values = 0;
        for (int i = 0; i < FRAGMENT_TEXTS; ++i)
            values += check(source.random_fragments()) ? 1 : 0;
        QVERIFY(values > FRAGMENT_TEXTS / 100);
    }
};

CVN_TEST_MAIN(TestExpressionFuzz)
#include "tst_expression_fuzz.moc"
