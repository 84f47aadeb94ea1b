// The Currency tab's answers and rate status line, apart from its widgets.
#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/currency_names.h"
#include "cvn/tallyo/currency_texts.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <QTimeZone>

#include <ctime>

using namespace cvn::tallyo;

namespace {

// Checks the texts shown for a currency conversion and for the state of the rates, given fixed
// rates and dates. Conversion rows go through two functions: one takes its rates from SET, the
// other takes a typed rate, and outcome adds the error prefix to a failure. Rates in SET are units
// per euro, so converting between two other currencies divides by one rate and multiplies by the
// other. Status rows use SET, a copy with one field changed, or no set at all. Two short tests
// cover currency names and the UTC text of a retrieval time.
const RateSet SET{QStringLiteral("2024-03-01"), QStringLiteral("2024-03-01T15:00:00+00:00"),
                  {{"EUR", "1"}, {"SGD", "1.45"}, {"MYR", "5.1"}, {"USD", "1.0350"}, {"GBP", "0.85773"}}};

// The answer, or "Error: " and the failure, as the result line shows it.
template <typename Operation>
QString outcome(Operation operation)
{
    try {
        return operation();
    } catch (const CalculationError& error) {
        return QStringLiteral("Error: ") + error.message();
    }
}

}  // namespace

class TestCurrencyTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversions_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("rate");  // the typed rate of a manual conversion
        QTest::addColumn<QString>("expected");
        // 5.1 / 1.45 = 3.517241379..., shown to 8 places; 100 times that is 351.7241..., shown to
        // 2.
        QTest::newRow("ECB SGD to MYR") << false << "100" << "SGD" << "MYR" << ""
                                        << "351.72 MYR | 1 SGD = 3.51724138 MYR | Rate date 2024-03-01 (fresh)";
        QTest::newRow("ECB EUR to EUR") << false << "100" << "EUR" << "EUR" << ""
                                        << "100 EUR | 1 EUR = 1 EUR | Rate date 2024-03-01 (fresh)";
        QTest::newRow("ECB code not in the set") << false << "100" << "XAU" << "MYR" << ""
                                                 << "Error: Currency is unavailable in the saved rate set.";
        QTest::newRow("ECB grouped amount") << false << "1,000" << "SGD" << "MYR" << ""
                                            << "Error: Enter a valid decimal number.";
        QTest::newRow("my rate") << true << "100" << "SGD" << "MYR" << "3.25"
                                 << "325 MYR | 1 SGD = 3.25 MYR | User-entered rate (offline)";
        // The typed rate has 13 places and is shown with 12, a half rounding away from zero:
        // ...0125 becomes ...013, where rounding to even would give ...012.
        QTest::newRow("my rate, 12 places") << true << "1" << "SGD" << "MYR" << "3.1234567890125"
                                            << "3.12 MYR | 1 SGD = 3.123456789013 MYR | User-entered rate (offline)";
        // A typed rate needs no table entry, so XAU works here although the row on SET above
        // refuses it.
        QTest::newRow("my rate, a code no table has") << true << "2" << "XAU" << "MYR" << "3"
                                                      << "6 MYR | 1 XAU = 3 MYR | User-entered rate (offline)";
        QTest::newRow("my rate, same code other than 1") << true << "100" << "SGD" << "SGD" << "1.5"
                                                         << "Error: For the same currency, use a rate of 1.";
        // The rate is compared with 1 by value, not as text, and is shown without its spare zeros.
        QTest::newRow("my rate, same code 1.000") << true << "100" << "SGD" << "SGD" << "1.000"
                                                  << "100 SGD | 1 SGD = 1 SGD | User-entered rate (offline)";
        QTest::newRow("my rate zero") << true << "100" << "SGD" << "MYR" << "0"
                                      << "Error: Enter an exchange rate greater than zero.";
        QTest::newRow("my rate negative") << true << "100" << "SGD" << "MYR" << "-3"
                                          << "Error: Enter an exchange rate greater than zero.";
        QTest::newRow("my rate not a number") << true << "100" << "SGD" << "MYR" << "abc"
                                              << "Error: Enter a valid decimal number.";
        QTest::newRow("my rate, grouped amount") << true << "1,000" << "SGD" << "MYR" << "3.25"
                                                 << "Error: Enter a valid decimal number.";
        // abc would fail as a rate too; the expected message shows that the missing currency is
        // reported first.
        QTest::newRow("my rate, no source") << true << "100" << "" << "MYR" << "abc"
                                            << "Error: Choose the source and destination currencies.";
    }

    void conversions()
    {
        QFETCH(bool, manual);
        QFETCH(QString, amount);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, rate);
        QFETCH(QString, expected);
        // The rate column reaches only the manual function, so ECB rows leave it empty. The word
        // fresh comes back in brackets at the end of an ECB answer.
        const QString answer = outcome([&] {
            return manual ? manual_conversion_answer(amount, from, to, rate)
                          : rate_conversion_answer(SET, amount, from, to, QStringLiteral("fresh"));
        });
        QCOMPARE(answer, expected);
    }

    void the_status_line_data()
    {
        const QDate today(2024, 3, 1);
        // Each copy changes one field of SET. 2024 is a leap year, so 29 February is the day
        // before today.
        RateSet yesterday = SET;
        yesterday.date = QStringLiteral("2024-02-29");
        RateSet unreadable_time = SET;
        unreadable_time.retrieved_at = QStringLiteral("someday");
        QTest::addColumn<std::optional<RateSet>>("set");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("retrieved_now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no set") << std::optional<RateSet>() << QString() << false
                                << "No saved rates. Retrieve daily reference rates to convert currencies.";
        // Without a set the error follows the sentence directly; with one, as in a row below, it
        // becomes a last part of its own.
        QTest::newRow("no set, failed") << std::optional<RateSet>() << "Network error" << false
                                        << "No saved rates. Retrieve daily reference rates to convert currencies. "
                                           "Error: Network error";
        // 15:00 UTC in SET is 23:00 in Singapore. retrieved_now picks the opening words, and the
        // rate date is compared with the day handed in, so the row does not depend on the real
        // date.
        QTest::newRow("retrieved today") << std::optional(SET) << QString() << true
                                         << "Latest retrieved ECB daily reference rates | Rate date: 2024-03-01 | "
                                            "Retrieved (laptop time): 2024-03-01 23:00:00 | Rate is dated today.";
        QTest::newRow("cached from yesterday, failed")
            << std::optional(yesterday) << "Rate response is too large." << false
            << "Saved ECB daily reference rates (offline/cached) | Rate date: 2024-02-29 | Retrieved (laptop "
               "time): 2024-03-01 23:00:00 | Rate is not dated today; ECB publishes on working days after its "
               "daily update. | Retrieval/save error: Rate response is too large.";
        // A time that cannot be read is shown as it stands, and the rest of the line stays the
        // same.
        QTest::newRow("retrieval time that does not read")
            << std::optional(unreadable_time) << QString() << false
            << "Saved ECB daily reference rates (offline/cached) | Rate date: 2024-03-01 | Retrieved (laptop "
               "time): someday | Rate is dated today.";
    }

    void the_status_line()
    {
        QFETCH(std::optional<RateSet>, set);
        QFETCH(QString, error);
        QFETCH(bool, retrieved_now);
        QFETCH(QString, expected);
        cvn::test::ScopedEnvironment environment;
        // Local time is part of the expected text, so the zone is fixed here. tzset makes the C
        // library take up the changed TZ before the text is built.
        environment.set("TZ", QStringLiteral("Asia/Singapore"));
        ::tzset();
        QCOMPARE(rate_status_text(set, error, retrieved_now, QDate(2024, 3, 1)), expected);
    }

    void currency_items_name_their_currency()
    {
        QCOMPARE(CURRENCY_NAMES.size(), std::size_t(31));
        QCOMPARE(currency_item_text(u"SGD"), QStringLiteral("SGD — Singapore dollar"));
        // A code without a name in the table gets a fallback text, not a failure.
        QCOMPARE(currency_item_text(u"XAU"), QStringLiteral("XAU — Currency name unavailable"));
    }

    void a_retrieval_time_is_utc_to_whole_seconds()
    {
        // 23:04:05.678 at UTC+8 is 15:04:05.678 UTC. The fraction is cut, not rounded, or the text
        // would show 06 seconds. SET holds its retrieved_at in the same form.
        const QDateTime moment(QDate(2024, 3, 1), QTime(23, 4, 5, 678), QTimeZone("Asia/Singapore"));
        QCOMPARE(retrieved_at_text(moment), QStringLiteral("2024-03-01T15:04:05+00:00"));
    }
};

CVN_TEST_MAIN(TestCurrencyTexts)
#include "tst_currency_texts.moc"
