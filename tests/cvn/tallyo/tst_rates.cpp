// The euro reference rates feed and conversions with its rates.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/rates.h"

#include <QFile>

using namespace cvn::tallyo;

namespace {

// Checks how parse_ecb_rates turns a feed body into a date and a table of exact decimal rates, and
// how currency_convert uses such a table. feed builds small XML bodies around one dated set, while
// failure_of and converted turn a thrown CalculationError into its message, so that a row can
// expect either a result or an error text. Qt Test runs a _data slot first and then calls the slot
// it is named after once for each row. The conversion tests use the fixed SET_RATES and do not
// depend on the parser.
const QString INVALID_CURRENCY = QStringLiteral("Rate provider returned invalid currency data.");
const QString INVALID_DATE = QStringLiteral("Rate provider returned an invalid date.");
const QString NO_SINGLE_SET = QStringLiteral("Rate provider returned no single dated rate set.");
const QString UNAVAILABLE = QStringLiteral("Currency is unavailable in the saved rate set.");

// The required currencies, in the order they are written.
const QByteArray REQUIRED_RATES = "<Cube currency='USD' rate='1.0830'/>"
                                  "<Cube currency='GBP' rate='0.85773'/>"
                                  "<Cube currency='SGD' rate='1.4563'/>"
                                  "<Cube currency='MYR' rate='5.1420'/>";

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(CVN_TESTS_SOURCE_DIR "/cvn/tallyo/rates/") + QString::fromLatin1(name));
    // qFatal ends the test program, so a missing file cannot pass for an empty body that the
    // parser refuses.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// A feed of one dated set; `before` goes in front of the required rates.
QByteArray feed(const QByteArray& time, const QByteArray& before, const QByteArray& rates = REQUIRED_RATES)
{
    // The closing Envelope tag comes last and is 11 bytes long; the "unclosed element" row cuts
    // off exactly these bytes.
    return "<?xml version='1.0' encoding='UTF-8'?><Envelope><Cube><Cube time='" + time + "'>" + before + rates
        + "</Cube></Cube></Envelope>";
}

// Gives the message of a refused body, or the word "accepted". Only CalculationError is caught, so
// an exception of another type is not turned into text.
QString failure_of(const QByteArray& body)
{
    try {
        parse_ecb_rates(body);
        return QStringLiteral("accepted");
    } catch (const CalculationError& error) {
        return error.message();
    }
}

QString rate_text(const ParsedRates& parsed, const char* code)
{
    // A code without a rate gives a null string, which differs from every rate text it is compared
    // with.
    const auto found = parsed.rates.find(QString::fromLatin1(code));
    return found == parsed.rates.end() ? QString() : QString::fromStdString(found->second.to_standard_text());
}

// A well-formed feed grown to exactly `size` bytes by a comment.
QByteArray feed_of_size(qsizetype size)
{
    QByteArray body = feed("2024-03-01", {});
    const QByteArray open = "<!--";
    const QByteArray close = "-->";
    // The comment marks take 4 + 3 bytes and the filler takes the rest. The size must be at least
    // 7 bytes above that of the plain feed; below that the filler is empty and the body comes out
    // longer than asked. A comment after the root element is still well-formed XML.
    body += open + QByteArray(size - body.size() - open.size() - close.size(), 'x') + close;
    return body;
}

// Units of each currency for one euro. The zero for USD serves the division by zero row, as the
// parser refuses such a rate.
const std::map<QString, QString> SET_RATES = {
    {"EUR", "1"},
    {"SGD", "1.45"},
    {"MYR", "5.1"},
    {"USD", "0"},
};

QString converted(const QString& amount, const char* source, const char* destination, int places)
{
    try {
        return display(currency_convert(amount, source, destination, SET_RATES), places);
    } catch (const CalculationError& error) {
        return error.message();
    }
}

}  // namespace

class TestRates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_the_daily_feed()
    {
        const ParsedRates parsed = parse_ecb_rates(fixture("daily.xml"));
        QCOMPARE(parsed.date, QStringLiteral("2024-03-01"));
        // EUR is added by the parser with rate 1, since a feed that lists EUR is refused. The six
        // entries are therefore EUR and five codes from the file.
        QCOMPARE(parsed.rates.size(), size_t(6));
        QCOMPARE(rate_text(parsed, "EUR"), QStringLiteral("1"));
        // Exact, trailing zeros as read.
        QCOMPARE(rate_text(parsed, "USD"), QStringLiteral("1.0830"));
        QCOMPARE(rate_text(parsed, "JPY"), QStringLiteral("162.55"));
        QCOMPARE(rate_text(parsed, "MYR"), QStringLiteral("5.1420"));
    }

    void refuses_a_feed_with_two_dated_sets()
    {
        QCOMPARE(failure_of(fixture("two_dated_sets.xml")), NO_SINGLE_SET);
    }

    void size_limit()
    {
        // The limit is inclusive. Both bodies are valid apart from their length, so the one extra
        // byte alone decides.
        QCOMPARE(failure_of(feed_of_size(200'000)), QStringLiteral("accepted"));
        QCOMPARE(failure_of(feed_of_size(200'001)), QStringLiteral("Rate response is too large."));
    }

    void refuses_bad_feeds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString invalid_xml = QStringLiteral("Rate provider returned invalid XML.");
        QTest::newRow("empty body") << QByteArray() << invalid_xml;
        QTest::newRow("not XML") << QByteArray("rates: 1.08") << invalid_xml;
        QTest::newRow("unclosed element") << feed("2024-03-01", {}).chopped(11) << invalid_xml;
        // The prefix is not bound to any namespace, so this is refused only if the XML is read
        // with namespaces in mind.
        QTest::newRow("undeclared prefix") << QByteArray("<x:Cube time='2024-03-01'/>") << invalid_xml;
        // A second root element follows a complete, valid set. The body has to be read to its end
        // before a result is given, or this error would go unseen.
        QTest::newRow("well-formed but late error") << feed("2024-03-01", {}) + "<extra/>" << invalid_xml;

        QTest::newRow("no dated set") << QByteArray("<Envelope><Cube><Cube/></Cube></Envelope>") << NO_SINGLE_SET;
        // The inner Cube has a time and counts as a second dated set. It also lacks a currency,
        // but the number of sets is what gets reported.
        QTest::newRow("dated set nested in a dated set")
            << feed("2024-03-01", "<Cube time='2024-03-02'/>") << NO_SINGLE_SET;

        QTest::newRow("impossible date") << feed("2024-02-30", {}) << INVALID_DATE;
        QTest::newRow("day-first date") << feed("01/03/2024", {}) << INVALID_DATE;
        QTest::newRow("date with a time") << feed("2024-03-01T16:00", {}) << INVALID_DATE;
        QTest::newRow("year zero") << feed("0000-01-01", {}) << INVALID_DATE;
        // An attribute that is present but empty still marks a dated set, so the date is at fault
        // and not the number of sets.
        QTest::newRow("empty date") << feed("", {}) << INVALID_DATE;
        // 2023 has 52 ISO weeks and 365 days, so this week and day 366 in the next row are well
        // written but do not exist.
        QTest::newRow("week 53 of a 52-week year") << feed("2023-W53-1", {}) << INVALID_DATE;
        QTest::newRow("day 366 of a common year") << feed("2023-366", {}) << INVALID_DATE;

        QTest::newRow("lower-case code") << feed("2024-03-01", "<Cube currency='usd' rate='1'/>") << INVALID_CURRENCY;
        // The set already gets USD from REQUIRED_RATES, so the code occurs twice.
        QTest::newRow("repeated code") << feed("2024-03-01", "<Cube currency='USD' rate='1'/>") << INVALID_CURRENCY;
        QTest::newRow("EUR in the feed") << feed("2024-03-01", "<Cube currency='EUR' rate='1'/>") << INVALID_CURRENCY;
        QTest::newRow("four letters") << feed("2024-03-01", "<Cube currency='USDX' rate='1'/>") << INVALID_CURRENCY;
        QTest::newRow("no currency") << feed("2024-03-01", "<Cube rate='1'/>") << INVALID_CURRENCY;
        QTest::newRow("zero rate") << feed("2024-03-01", "<Cube currency='CHF' rate='0'/>")
                                   << "Rate provider returned a non-positive rate.";
        QTest::newRow("negative rate") << feed("2024-03-01", "<Cube currency='CHF' rate='-0.9'/>")
                                       << "Rate provider returned a non-positive rate.";
        // Children are checked in document order: the zero rate stands before the lower-case code,
        // so its message is returned.
        QTest::newRow("first bad child wins")
            << feed("2024-03-01", "<Cube currency='CHF' rate='0'/><Cube currency='usd' rate='1'/>")
            << "Rate provider returned a non-positive rate.";
        QTest::newRow("malformed rate") << feed("2024-03-01", "<Cube currency='CHF' rate='0,95'/>")
                                        << "Enter a valid decimal number.";
        QTest::newRow("missing rate") << feed("2024-03-01", "<Cube currency='CHF'/>") << "Enter a valid decimal number.";
        // Infinity is understood as a number and then refused, hence a different message from that
        // of a malformed rate.
        QTest::newRow("infinite rate") << feed("2024-03-01", "<Cube currency='CHF' rate='Infinity'/>")
                                       << "Numbers must be finite.";
        QTest::newRow("without MYR")
            << feed("2024-03-01", {}, "<Cube currency='USD' rate='1'/><Cube currency='GBP' rate='1'/>"
                                      "<Cube currency='SGD' rate='1'/>")
            << "Rate provider omitted a required currency.";
    }

    void refuses_bad_feeds()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(failure_of(body), expected);
    }

    void accepts_feed_variants_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("date");
        // This row and the next two name one day: Friday of week 9 and day 31 + 29 + 1 = 61 are
        // both 1 March 2024. The parsed date has the dashed form whichever form was read.
        QTest::newRow("basic date") << feed("20240301", {}) << "2024-03-01";
        QTest::newRow("week date") << feed("2024-W09-5", {}) << "2024-03-01";
        QTest::newRow("ordinal date") << feed("2024-061", {}) << "2024-03-01";
        // An ISO year can run into the next calendar year: the Sunday of week 53 of 2020 is 3
        // January 2021.
        QTest::newRow("week 53 of a 53-week year") << feed("2020-W53-7", {}) << "2021-01-03";
        // Neither a child named other than Cube nor blanks around its rate make the feed fail.
        // Only acceptance and the date are checked, not the CHF value.
        QTest::newRow("rate with blanks and extra children")
            << feed("2024-03-01", "<Rate currency='CHF' rate=' 0.95 '/>") << "2024-03-01";
        QTest::newRow("dated set in another namespace")
            << QByteArray("<e xmlns:x='urn:other'><x:Cube time='2024-03-01'>" + REQUIRED_RATES + "</x:Cube></e>")
            << "2024-03-01";
    }

    void accepts_feed_variants()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, date);
        // Compared first, so that a refusal shows up as its message and not as an exception from
        // the next line.
        QCOMPARE(failure_of(body), QStringLiteral("accepted"));
        QCOMPARE(parse_ecb_rates(body).date, date);
    }

    void currency_convert_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("expected");
        // 100 / 1.45 * 5.1 = 351.724..., shown at two places. The next row shows the same rate for
        // one unit at eight places.
        QTest::newRow("cross rate amount") << "100" << "SGD" << "MYR" << 2 << "351.72";
        QTest::newRow("cross unit rate") << "1" << "SGD" << "MYR" << 8 << "3.51724138";
        // Places are an upper limit: the result is 100, not 100.00.
        QTest::newRow("euro to euro") << "100" << "EUR" << "EUR" << 2 << "100";
        QTest::newRow("euro unit rate") << "1" << "EUR" << "EUR" << 8 << "1";
        QTest::newRow("missing source") << "1" << "JPY" << "EUR" << 2 << UNAVAILABLE;
        // Codes are matched by exact letter case: the set holds USD but not usd.
        QTest::newRow("missing destination") << "1" << "EUR" << "usd" << 2 << UNAVAILABLE;
        QTest::newRow("grouped amount") << "1,000" << "SGD" << "MYR" << 2 << "Enter a valid decimal number.";
        // USD is the source here, so its rate of 0 becomes the divisor.
        QTest::newRow("zero rate of a hand-made set") << "1" << "USD" << "EUR" << 2 << "Division by zero is undefined.";
    }

    void currency_convert()
    {
        QFETCH(QString, amount);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, places);
        QFETCH(QString, expected);
        QCOMPARE(converted(amount, qPrintable(source), qPrintable(destination), places), expected);
    }

    // Each step is rounded to 28 digits.
    void currency_convert_rounds_each_step()
    {
        // The full name is needed because the slot currency_convert hides the function inside this
        // class. The result has 1 + 27 = 28 significant digits, as display is not applied.
        QCOMPARE(QString::fromStdString(cvn::tallyo::currency_convert("1", "SGD", "MYR", SET_RATES).to_standard_text()),
                 QStringLiteral("3.517241379310344827586206897"));
    }
};

CVN_TEST_MAIN(TestRates)
#include "tst_rates.moc"
