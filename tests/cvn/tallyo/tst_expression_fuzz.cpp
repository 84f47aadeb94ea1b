// Any text of at most 200 characters gives a value or one of the calculator's
// messages: random and adversarial expressions, seeded so runs repeat.
#include "support/fixtures/test_main.h"

#include "support/fixtures/expression_fuzz.h"

using namespace cvn::test;

namespace {

// Checks one expression; returns whether it gave a value.
bool check(const QString& expression)
{
    const ExpressionVerdict verdict = check_expression(expression);
    if (verdict.fault)
        QTest::qFail(qPrintable(*verdict.fault), __FILE__, __LINE__);
    return verdict.value;
}

}  // namespace

class TestExpressionFuzz : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void adversarial_texts_end_in_a_value_or_a_message()
    {
        for (const QString& text : adversarial_expressions()) {
            QVERIFY2(text.size() <= FUZZ_MAX_LENGTH, qPrintable(text));
            check(text);
        }
    }

    void random_characters_end_in_a_value_or_a_message()
    {
        FuzzTextSource source(FUZZ_CHARACTERS_SEED);
        int values = 0;
        for (int i = 0; i < FUZZ_RANDOM_TEXTS; ++i)
            values += check(source.random_characters()) ? 1 : 0;
        // Control: the texts are not all refused at the first check.
        QVERIFY(values > 0);
    }

    void random_fragments_end_in_a_value_or_a_message()
    {
        FuzzTextSource source(FUZZ_FRAGMENTS_SEED);
        int values = 0;
        for (int i = 0; i < FUZZ_FRAGMENT_TEXTS; ++i)
            values += check(source.random_fragments()) ? 1 : 0;
        QVERIFY(values > FUZZ_FRAGMENT_TEXTS / 100);
    }
};

CVN_TEST_MAIN(TestExpressionFuzz)
#include "tst_expression_fuzz.moc"
