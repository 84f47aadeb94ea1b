// The exchange-rate request against a loopback HTTPS feed: what is sent, what
// a good answer becomes, every fault a real feed can show, and the interrupt.
#include "studios/calc/rate_worker.h"
#include "support/fixtures/rate_feed_server.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

using cvn::calc::RateFeed;
using cvn::calc::RateFeedError;
using cvn::calc::RateWorker;
using cvn::test::RateFeedServer;

// Lets a QVariant hold the enum, which addColumn and QFETCH need. The macro has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(RateFeedServer::Answer)

namespace {

// The stop check for direct fetches, which run to their own end. Interruption is tested through
// the worker instead.
bool never_stop()
{
    return false;
}

// Returns the message of a failed fetch. A fetch that succeeds gives a marker text that matches
// none of the expected messages, so the comparison fails and shows what happened. Exceptions of
// other types are not caught here.
QString failure_of(const RateFeed& feed)
{
    try {
        cvn::calc::fetch_rate_set(feed, never_stop);
    } catch (const RateFeedError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

// Each test owns its server, so a request count or an answer set in one cannot reach the next.
// Fetches run directly on the test's thread, except in the two worker tests, where a RateWorker
// makes the request on its own thread.
class TestRateFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_good_answer_keeps_every_digit_and_the_retrieval_time()
    {
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        // The retrieval time is written in whole seconds, so a fetch at 12:00:00.4 reads 12:00:00
        // and would seem to come before an exact start time. One second of slack covers that.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const cvn::tallyo::RateSet set = cvn::calc::fetch_rate_set(server.feed(), never_stop);

        QCOMPARE(set.date, QStringLiteral("2024-03-01"));
        // The closing zero shows that rates stay text; a number would turn 1.0350 into 1.035.
        QCOMPARE(set.rates.value("USD"), QStringLiteral("1.0350"));
        QCOMPARE(set.rates.value("MYR"), QStringLiteral("5.1"));
        QCOMPARE(set.rates.value("EUR"), QStringLiteral("1"));
        // The five include EUR itself.
        QCOMPARE(set.rates.size(), 5);
        // Pins the stored form: whole seconds, and the offset written as +00:00 rather than Z.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+00:00$"))
                    .match(set.retrieved_at)
                    .hasMatch());
        const QDateTime retrieved = QDateTime::fromString(set.retrieved_at, Qt::ISODate);
        QVERIFY(retrieved >= before && retrieved <= QDateTime::currentDateTimeUtc());

        QCOMPARE(server.requests(), 1);
        QCOMPARE(server.last_header("User-Agent"), std::string("Corvane-Tallyo/1"));
        QCOMPARE(server.last_header("Accept"), std::string("application/xml,text/xml"));
    }

    // A redirect counts as good only while it stays on HTTPS; the table below has the one to plain
    // HTTP fail.
    void an_https_redirect_is_followed()
    {
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-04"));
        server.set_answer(RateFeedServer::Answer::https_redirect);
        QCOMPARE(cvn::calc::fetch_rate_set(server.feed(), never_stop).date, QStringLiteral("2024-03-04"));
    }

    void faults_fail_with_a_text_for_the_status_line_data()
    {
        QTest::addColumn<RateFeedServer::Answer>("answer");
        QTest::addColumn<QString>("expected");  // the whole text, or its start when it ends in "…"
        QTest::newRow("404") << RateFeedServer::Answer::not_found
                             << QStringLiteral("Rate provider answered with HTTP status 404.");
        // The cause after the colon is left open, so the row gives only the start of the text.
        QTest::newRow("dropped connection") << RateFeedServer::Answer::dropped << QStringLiteral("Rate request failed: …");
        QTest::newRow("stall past the idle limit") << RateFeedServer::Answer::stalled
                                                   << QStringLiteral("Rate request failed: …");
        QTest::newRow("redirect to http") << RateFeedServer::Answer::http_redirect
                                          << QStringLiteral("Rate request failed: …");
        QTest::newRow("10 MB body") << RateFeedServer::Answer::oversized << QStringLiteral("Rate response is too large.");
    }

    void faults_fail_with_a_text_for_the_status_line()
    {
        QFETCH(RateFeedServer::Answer, answer);
        QFETCH(QString, expected);
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        server.set_answer(answer);
        // Started once the server is ready, so that only the request is timed.
        QElapsedTimer clock;
        clock.start();
        const QString failure = failure_of(server.feed());
        if (expected.endsWith(u'…')) {
            // Dropping the "…" leaves the 21 characters of "Rate request failed: ". The failure
            // must also be longer than the 22 of the expected text, so a bare prefix without a
            // cause does not pass.
            QVERIFY2(failure.startsWith(expected.chopped(1)) && failure.size() > expected.size(), qPrintable(failure));
        } else {
            QCOMPARE(failure, expected);
        }
        // The stall ends on the one-second idle limit, not when the server gives up.
        QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    }

    void a_server_outside_the_trust_store_is_refused()
    {
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        RateFeed untrusted = server.feed();
        // Without the feed's own CA file nothing vouches for the server's certificate, so the
        // connection has to fail.
        untrusted.ca_file.clear();
        const QString failure = failure_of(untrusted);
        QVERIFY2(failure.startsWith(QStringLiteral("Rate request failed: ")), qPrintable(failure));
        // The text must name the certificate; a connection that failed for another reason does not
        // count.
        QVERIFY2(failure.contains(QStringLiteral("certificate"), Qt::CaseInsensitive), qPrintable(failure));
    }

    // The feed arrives whole but lists only USD. The parser's complaint has to come out of the
    // fetch as the same error type, word for word and without the "Rate request failed: " prefix.
    void a_parser_failure_carries_the_parser_text()
    {
        RateFeedServer server;
        server.set_body(cvn::test::rate_feed_body("2024-03-01", "<Cube currency='USD' rate='1.08'/>"));
        QCOMPARE(failure_of(server.feed()), QStringLiteral("Rate provider omitted a required currency."));
    }

    void the_worker_reports_a_set_or_a_text()
    {
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        for (const bool good : {true, false}) {
            server.set_answer(good ? RateFeedServer::Answer::feed : RateFeedServer::Answer::not_found);
            // A new worker for each round; the server stays and only its answer changes.
            RateWorker worker(server.feed());
            QSignalSpy ended(&worker, &RateWorker::ended);
            worker.start();
            QVERIFY(worker.wait(10000));
            // No event loop runs between the wait and this check, so the worker must have emitted
            // its one end before its thread finished.
            QCOMPARE(ended.size(), 1);
            const auto end = ended[0][0].value<cvn::JobEnd>();
            QCOMPARE(end.succeeded(), good);
            // The rate set and the message exclude each other: success has a set and an empty
            // text, failure a text and no set.
            QCOMPARE(worker.rate_set().has_value(), good);
            QCOMPARE(end.message().isEmpty(), good);
        }
    }

    void an_interrupt_ends_a_waiting_request_at_once()
    {
        RateFeedServer server;
        server.set_body(cvn::test::required_rates_body("2024-03-01"));
        // The server holds its answer for 2.5 seconds and the idle limit is 8, so an end within
        // one second can come only from the interruption.
        server.set_delay(std::chrono::milliseconds(2500));
        RateFeed slow = server.feed();
        slow.idle_timeout = std::chrono::seconds(8);
        RateWorker worker(slow);
        QSignalSpy ended(&worker, &RateWorker::ended);
        worker.start();
        // The interruption has to meet a request that is already waiting, so the test goes on only
        // after the server has counted it.
        QTRY_COMPARE(server.requests(), 1);
        QElapsedTimer clock;
        clock.start();
        // What the window's shut-down asks of every Studio worker.
        worker.requestInterruption();
        QVERIFY(worker.wait(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // A cancelled end, which the tab ignores.
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended[0][0].value<cvn::JobEnd>().cancelled());
        QVERIFY(!worker.rate_set());
    }
};

CVN_TEST_MAIN(TestRateFeed)
#include "tst_rate_feed.moc"
