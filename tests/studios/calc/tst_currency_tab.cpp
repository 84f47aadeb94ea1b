// The Currency tab against a loopback feed: nothing fetched by itself, a search
// answered with the latest rates only, one request at a time, the cache in the
// preferences and its faults, and the interrupt at shut-down.
#include "cvn/preferences.h"
#include "cvn/tallyo/calculation_error.h"
#include "studios/calc/calc_result_line.h"
#include "studios/calc/currency_choice.h"
#include "studios/calc/currency_tab.h"
#include "studios/calc/rate_worker.h"
#include "support/fixtures/rate_feed_server.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using cvn::Preferences;
using cvn::calc::CurrencyTab;
using cvn::test::RateFeedServer;

namespace {

// Rates are quoted per euro, so SGD to MYR is 5.1 / 1.45 = 3.51724138, and the form's starting
// amount of 100 gives 351.72. The words in brackets tell a fresh rate from a saved one.
const QString SEARCHED = QStringLiteral("Result: 351.72 MYR | 1 SGD = 3.51724138 MYR | Rate date 2024-03-01 (latest retrieved)");
const QString NOT_RETRIEVED = QStringLiteral(
    "Error: Latest rate could not be retrieved. Retry, or explicitly choose saved rates for an offline conversion.");
const QString NO_SAVED_RATES = QStringLiteral("No saved rates. Retrieve daily reference rates to convert currencies.");
const QString NOT_SAVED = QStringLiteral("Rates retrieved but could not be saved.");

// The panel's result line and history, run as the panel runs them.
struct ResultLine {
    QString text = QStringLiteral("Result: —");
    QStringList recorded;  // "<label> = <answer>"

    // The three callbacks run an operation, show a plain text and show an error. They hold a
    // pointer to this object, so it must stay in place for as long as the tab can call them.
    cvn::calc::CalcResultLine callbacks()
    {
        return {[this](const QString& label, const std::function<QString()>& operation) {
                    try {
                        // The answer is taken before anything is changed: if the operation throws,
                        // nothing is recorded. Only CalculationError is turned into text here; any
                        // other exception goes on to the caller.
                        const QString answer = operation();
                        text = QStringLiteral("Result: ") + answer;
                        recorded << label + QStringLiteral(" = ") + answer;
                    } catch (const cvn::tallyo::CalculationError& error) {
                        text = QStringLiteral("Error: ") + error.message();
                    }
                },
                [this](const QString& shown) { text = shown; },
                [this](const QString& reason) { text = QStringLiteral("Error: ") + reason; }};
    }
};

// Builds the preferences text with its three parts pasted in unescaped, so a row can put in a
// wrong date or rate. The last argument is the inside of the rates object, without its braces.
QByteArray cached_rates(const QByteArray& date, const QByteArray& retrieved_at, const QByteArray& rates)
{
    // A raw string ends at the bracket followed by a quote, so the quote just before that bracket
    // belongs to the JSON and opens or closes a value.
    return R"({"tallyo_rates": {"date": ")" + date + R"(", "retrieved_at": ")" + retrieved_at
        + R"(", "rates": {)" + rates + "}}}";
}

// These rates differ from the feed's on purpose: 5.0 / 1.40 = 3.57142857, so an answer shows
// whether the saved or the retrieved set was used.
const QByteArray GOOD_RATES = R"("EUR": "1", "SGD": "1.40", "MYR": "5.0", "USD": "1.1", "GBP": "0.9", "JPY": "160")";

// Stops the whole test program when the text is not found, so the pointer needs no check. An
// ampersand shown on a button is "&&" in its text.
QPushButton* button(const QWidget& tab, const QString& text)
{
    for (QPushButton* candidate : tab.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    qFatal("no button %s", qPrintable(text));
}

// The label is looked up by object name and used unchecked, so renaming it in the tab crashes the
// tests instead of failing them.
QString status(const QWidget& tab)
{
    return tab.findChild<QLabel*>(QStringLiteral("RateStatus"))->text();
}

// Gives null when the name is missing or belongs to another widget type.
cvn::calc::CurrencyChoice* choice(const QWidget& tab, const char* name)
{
    return tab.findChild<cvn::calc::CurrencyChoice*>(QLatin1String(name));
}

// A tab on a fresh preferences file holding `content` (none when empty).
struct Fixture {
    // The order of the members matters: they are destroyed from the last to the first, so the tab
    // goes before the results, preferences and server it was given.
    RateFeedServer server;
    cvn::test::TempTree tree;
    std::unique_ptr<Preferences> preferences;
    ResultLine results;
    std::unique_ptr<CurrencyTab> tab;

    explicit Fixture(const QByteArray& content = {}, const QString& file = QStringLiteral("preferences.json"))
    {
        // The feed has its answer before the tab exists, so even a request made at start-up would
        // find one.
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        if (!content.isEmpty())
            tree.make_file(file, content);
        // Created after the file is written, because these tests rely on the saved rates being
        // loaded on construction. With empty content there is no file at all.
        preferences = std::make_unique<Preferences>(tree.path(file));
        tab = std::make_unique<CurrencyTab>(preferences.get(), results.callbacks(), server.feed());
    }

    void click(const QString& text) { button(*tab, text)->click(); }
    bool idle() const { return !tab->request_running(); }
    // Reads the file again into a new object, so it shows what was really saved and not what the
    // running object holds in memory.
    Preferences reloaded() const { return Preferences(preferences->path); }
};

}  // namespace

// Most tests click a button, wait with QTRY_VERIFY until the fixture is idle, and then compare the
// result line, the status label and the rates in memory and on disk. The wait also runs the event
// loop.
class TestCurrencyTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothing_is_fetched_at_start()
    {
        Fixture fixture;
        // Gives the event loop time to run, so that a request started by a timer or a queued call
        // would be counted.
        QTest::qWait(200);
        QCOMPARE(fixture.server.requests(), 0);
        QCOMPARE(status(*fixture.tab), NO_SAVED_RATES);
        QVERIFY(!button(*fixture.tab, "Convert Using Saved Rates (Offline)")->isEnabled());
        QCOMPARE(choice(*fixture.tab, "CurrencyFrom")->current_code(), QStringLiteral("SGD"));
        QCOMPARE(choice(*fixture.tab, "CurrencyTo")->count(), 5);
        QCOMPARE(fixture.tab->findChild<QLabel*>("ManualRateLabel")->text(),
                 QStringLiteral("1 SGD = your entered rate in MYR. Uses the Amount above; does not change saved ECB rates."));
        // The button is disabled without saved rates, and click() on a disabled button does
        // nothing, so the result line keeps its starting text.
        fixture.click("Convert Using Saved Rates (Offline)");
        QCOMPARE(fixture.results.text, QStringLiteral("Result: —"));
    }

    void a_search_converts_with_the_latest_rates_and_saves_them()
    {
        // Texts stay in the C locale whatever the user's.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Fixture fixture;
        fixture.click("Search Latest && Convert");
        // Checked before any event is handled: the click itself must set this text, the status and
        // the disabled button.
        QCOMPARE(fixture.results.text, QStringLiteral("Result: Retrieving the latest published exchange rate…"));
        QCOMPARE(status(*fixture.tab), QStringLiteral("Retrieving ECB daily reference rates…"));
        QVERIFY(!button(*fixture.tab, "Retrieve Latest Daily Rates")->isEnabled());
        // From here the event loop runs and the answer can arrive; the comparisons below need the
        // request to be over.
        QTRY_VERIFY(fixture.idle());
        QLocale::setDefault(QLocale::c());

        QCOMPARE(fixture.results.text, SEARCHED);
        // mid(8) drops "Result: ", so the recorded answer has to equal the text shown after it.
        QCOMPARE(fixture.results.recorded, QStringList{"ECB reference conversion = " + SEARCHED.mid(8)});
        QVERIFY2(status(*fixture.tab).startsWith("Latest retrieved ECB daily reference rates | Rate date: 2024-03-01 | "),
                 qPrintable(status(*fixture.tab)));
        QVERIFY(button(*fixture.tab, "Retrieve Latest Daily Rates")->isEnabled());
        QVERIFY(button(*fixture.tab, "Convert Using Saved Rates (Offline)")->isEnabled());
        const std::optional<cvn::StoredRateSet> stored = fixture.reloaded().tallyo_rates;
        QVERIFY(stored);
        // The trailing zero must survive, so the rate is kept as the text the feed sent and not as
        // a number written out again.
        QCOMPARE(stored->rates.value("USD"), QStringLiteral("1.0350"));
        // The set read back from the file must equal the one in memory.
        QCOMPARE(stored, fixture.preferences->tallyo_rates);
        // The choices now hold the set's codes, each keeping its own.
        QCOMPARE(choice(*fixture.tab, "CurrencyFrom")->itemData(0).toString(), QStringLiteral("EUR"));
        QCOMPARE(choice(*fixture.tab, "CurrencyTo")->current_code(), QStringLiteral("MYR"));
    }

    void two_searches_during_one_request_make_one_request_answered_for_the_newer()
    {
        Fixture fixture;
        // Long enough for all three clicks below to fall within the first request.
        fixture.server.set_delay(std::chrono::milliseconds(600));
        fixture.click("Search Latest && Convert");
        // The amount changes between the two searches, which tells which one was answered: 200 ×
        // 3.51724138 gives 703.45, while the first search would have given 351.72.
        fixture.tab->findChild<QLineEdit*>("CurrencyAmount")->setText("200");
        fixture.click("Search Latest && Convert");
        // This button is disabled while a request runs, so the click must not add a second
        // request.
        fixture.click("Retrieve Latest Daily Rates");
        QTRY_VERIFY(fixture.idle());
        QCOMPARE(fixture.server.requests(), 1);
        QCOMPARE(fixture.results.recorded.size(), 1);
        QVERIFY2(fixture.results.text.startsWith("Result: 703.45 MYR | "), qPrintable(fixture.results.text));
    }

    void a_failed_search_never_answers_with_older_rates()
    {
        // An older set is in place on purpose: the search could answer from it, and must show an
        // error instead.
        Fixture fixture(cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", GOOD_RATES));
        fixture.server.set_answer(RateFeedServer::Answer::not_found);
        fixture.click("Search Latest && Convert");
        QTRY_VERIFY(fixture.idle());
        QCOMPARE(fixture.results.text, NOT_RETRIEVED);
        QVERIFY2(status(*fixture.tab).startsWith("Saved ECB daily reference rates (offline/cached) | Rate date: 2024-02-29"),
                 qPrintable(status(*fixture.tab)));
        // The saved set stays described in the status, with the reason for the failure added at
        // the end.
        QVERIFY(status(*fixture.tab).endsWith(" | Retrieval/save error: Rate provider answered with HTTP status 404."));

        fixture.click("Convert Using Saved Rates (Offline)");
        // Asked for directly, the old rates may be used: 5.0 / 1.40 × 100 = 357.14, marked as
        // saved.
        QCOMPARE(fixture.results.text,
                 QStringLiteral("Result: 357.14 MYR | 1 SGD = 3.57142857 MYR | Rate date 2024-02-29 (saved/offline)"));
        QCOMPARE(fixture.reloaded().tallyo_rates, fixture.preferences->tallyo_rates);
    }

    void a_typed_code_the_set_lacks_works_only_with_my_rate()
    {
        Fixture fixture(cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", GOOD_RATES));
        // Typed in lower case and absent from the set; the tab must still accept it and show it as
        // XAU.
        choice(*fixture.tab, "CurrencyFrom")->setCurrentText("xau");
        QCOMPARE(fixture.tab->findChild<QLabel*>("ManualRateLabel")->text(),
                 QStringLiteral("1 XAU = your entered rate in MYR. Uses the Amount above; does not change saved ECB rates."));
        fixture.click("Convert Using Saved Rates (Offline)");
        QCOMPARE(fixture.results.text, QStringLiteral("Error: Currency is unavailable in the saved rate set."));
        fixture.tab->findChild<QLineEdit*>("ManualRate")->setText("3.25");
        fixture.click("Convert Using My Rate");
        // The entered rate is used as it stands, 100 × 3.25 = 325, with no lookup in the saved
        // set.
        QCOMPARE(fixture.results.text, QStringLiteral("Result: 325 MYR | 1 XAU = 3.25 MYR | User-entered rate (offline)"));
        // Only the second conversion is recorded; the error before it leaves no entry.
        QCOMPARE(fixture.results.recorded.size(), 1);
        QVERIFY(fixture.results.recorded[0].startsWith("User-entered currency conversion = "));
    }

    void cache_faults_data()
    {
        // Worked out from today's date, so that the row stays in the past year whenever the test
        // runs.
        const QByteArray last_year = QByteArray::number(QDate::currentDate().year() - 1) + "-06-03";
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("status_start");
        QTest::addColumn<QString>("status_end");
        // The euro is written "1.0" where GOOD_RATES has "1", and the whole set must count as
        // absent.
        QTest::newRow("EUR 1.0") << cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", R"("EUR": "1.0", "USD": "1.1")")
                                 << NO_SAVED_RATES << NO_SAVED_RATES;
        QTest::newRow("a rate abc") << cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", R"("EUR": "1", "USD": "abc")")
                                    << NO_SAVED_RATES << NO_SAVED_RATES;
        // Sixty bytes end inside the retrieval time, just after "202", so the text is no longer
        // valid JSON.
        QTest::newRow("truncated file") << cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", GOOD_RATES).left(60)
                                        << NO_SAVED_RATES << NO_SAVED_RATES;
        // The spaces go before the opening brace, where JSON allows them, so the size is the only
        // thing wrong with this file.
        QTest::newRow("over 65536 bytes")
            << cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", GOOD_RATES).replace("{\"tallyo", QByteArray(70000, ' ') + "{\"tallyo")
            << NO_SAVED_RATES << NO_SAVED_RATES;
        QTest::newRow("dated last year") << cached_rates(last_year, "2024-02-29T15:00:00+00:00", GOOD_RATES)
                                         << QStringLiteral("Saved ECB daily reference rates (offline/cached) | Rate date: ") + QString::fromLatin1(last_year)
                                         << QStringLiteral("Rate is not dated today; ECB publishes on working days after its daily update.");
        // A time that cannot be read is shown as it stands and does not cost the user the rates.
        // The empty ending matches any status.
        QTest::newRow("unreadable retrieval time") << cached_rates("2024-02-29", "teatime", GOOD_RATES)
                                                   << "Saved ECB daily reference rates (offline/cached) | Rate date: 2024-02-29 | Retrieved (laptop time): teatime | "
                                                   << "";
    }

    void cache_faults()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, status_start);
        QFETCH(QString, status_end);
        Fixture fixture(content);
        QVERIFY2(status(*fixture.tab).startsWith(status_start) && status(*fixture.tab).endsWith(status_end),
                 qPrintable(status(*fixture.tab)));
        // The offline button follows the outcome of the load: enabled for the two rows whose set
        // is kept, disabled for the rest.
        QCOMPARE(button(*fixture.tab, "Convert Using Saved Rates (Offline)")->isEnabled(), status_start != NO_SAVED_RATES);

        // The next retrieval saves a file that loads back with the new set.
        fixture.click("Retrieve Latest Daily Rates");
        QTRY_VERIFY(fixture.idle());
        QVERIFY2(!status(*fixture.tab).contains("error"), qPrintable(status(*fixture.tab)));
        const std::optional<cvn::StoredRateSet> stored = fixture.reloaded().tallyo_rates;
        QVERIFY(stored);
        QCOMPARE(stored->date, QStringLiteral("2024-03-01"));
    }

    void a_set_that_cannot_be_kept_is_used_but_not_stored_data()
    {
        QTest::addColumn<QByteArray>("extra_rows");
        QTest::addColumn<QString>("file");
        // The path needs a folder where the test puts a plain file, so writing the preferences
        // must fail.
        QTest::newRow("save fails") << QByteArray() << "blocker/preferences.json";
        // The feed may offer such a tiny rate, but a file holding it would not load again, so the
        // set must not be stored.
        QTest::newRow("a rate a load would refuse") << QByteArray("<Cube currency='ISK' rate='1e-150000'/>")
                                                    << "preferences.json";
        // Makes 60 different codes, from QAA to QCH: the second letter moves on after every 26,
        // and the last index, 59, gives C and H.
        QByteArray many;
        for (int i = 0; i < 60; ++i)
            many += "<Cube currency='Q" + QByteArray(1, char('A' + i / 26)) + QByteArray(1, char('A' + i % 26))
                + "' rate='2'/>";
        QTest::newRow("more currencies than a load keeps") << many << "preferences.json";
    }

    void a_set_that_cannot_be_kept_is_used_but_not_stored()
    {
        QFETCH(QByteArray, extra_rows);
        QFETCH(QString, file);
        const QByteArray old = cached_rates("2024-02-29", "2024-02-29T15:00:00+00:00", GOOD_RATES);
        // The blocked row gets no content, since writing the file would create the very folder
        // that has to be missing.
        Fixture fixture(file.startsWith("blocker") ? QByteArray() : old, file);
        if (file.startsWith("blocker"))
            fixture.tree.make_file("blocker", "a file where the folder should be");
        // SGD and MYR have the same rates as in the usual feed, so the expected answer is still
        // SEARCHED whatever rows are added.
        fixture.server.set_body(cvn::test::rate_feed_body(
            "2024-03-01", "<Cube currency='USD' rate='1.0350'/><Cube currency='GBP' rate='0.85773'/>"
                          "<Cube currency='SGD' rate='1.45'/><Cube currency='MYR' rate='5.1'/>" + extra_rows));
        // A copy taken before the search: the old set, or no set at all in the blocked row.
        const std::optional<cvn::StoredRateSet> before = fixture.preferences->tallyo_rates;
        fixture.click("Search Latest && Convert");
        QTRY_VERIFY(fixture.idle());
        QVERIFY2(status(*fixture.tab).startsWith("Latest retrieved ECB daily reference rates | Rate date: 2024-03-01"),
                 qPrintable(status(*fixture.tab)));
        // The status names the new date and the save error together: the rates are in use although
        // they were not kept.
        QVERIFY(status(*fixture.tab).endsWith(" | Retrieval/save error: " + NOT_SAVED));
        QCOMPARE(fixture.results.text, SEARCHED);
        // The old set stays, in the file and in memory, so later saves cannot carry the new one.
        QCOMPARE(fixture.preferences->tallyo_rates, before);
        // The blocked row has no preferences file to read. For the others the bytes must be
        // unchanged, which also rules out saving the same content in another layout.
        if (!file.startsWith("blocker"))
            QCOMPARE(fixture.tree.read(file), old);
    }

    void shut_down_interrupts_a_request()
    {
        Fixture fixture;
        // Three seconds is well beyond the one second allowed below, so the test cannot pass by
        // the answer simply arriving.
        fixture.server.set_delay(std::chrono::milliseconds(3000));
        fixture.click("Retrieve Latest Daily Rates");
        QVERIFY(fixture.tab->request_running());
        // Waits until the server has seen the request, so the interrupt meets one in progress and
        // not a thread that has yet to connect.
        QTRY_COMPARE(fixture.server.requests(), 1);
        cvn::calc::RateWorker* worker = fixture.tab->worker();
        QElapsedTimer clock;
        clock.start();
        fixture.tab->interrupt();
        // This wait blocks the test's own thread and its event loop, so the worker has to finish
        // without help from either.
        QVERIFY(worker->wait(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // The tab may learn of the end only through the event loop, so its state is polled and not
        // read at once.
        QTRY_VERIFY(fixture.idle());
    }
};

CVN_TEST_MAIN(TestCurrencyTab)
#include "tst_currency_tab.moc"
