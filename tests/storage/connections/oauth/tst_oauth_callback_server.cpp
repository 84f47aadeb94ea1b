// The sign-in's loopback server: which requests count as the callback, what
// every other one is answered, and that neither silent clients nor floods
// hold up the callback or a cancel.
#include "storage/connections/oauth/oauth_callback_server.h"

#include "support/fixtures/raw_http_client.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <system_error>
#include <vector>

using cvn::AuthorizationCallback;
using cvn::OAuthCallbackServer;
using cvn::test::connect_tcp;
using cvn::test::raw_http_exchange;
using namespace std::chrono_literals;

namespace {

// Contains '-' and '_', which the "state encoded" row forces into %2D and %5F. Without such
// characters that row would send the plain value and show nothing about decoding.
const QString STATE = "Jd8v0T1_kq-state-of-this-sign-in-43charsxyz";
// The expected answers have the form in which raw_http_exchange reports one: status, content type
// and body joined by '|'. One comparison therefore checks all three.
const std::string REFUSED_ANSWER = "400|text/plain; charset=utf-8|Invalid authorization callback.";
const std::string ACCEPTED_ANSWER = "200|text/plain; charset=utf-8|Return to Corvane.";

// Builds a complete request whose last two bytes are the blank line that ends the head. The
// size-limit test relies on this when it inserts a header just before them.
std::string get(const std::string& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

std::string callback(const std::string& query)
{
    return get("/callback?" + query);
}

// The server waiting on a thread of its own.
struct Serving {
    // The wait starts on its thread while the members are still being initialised. The deadline is
    // computed inside the lambda, so it counts from when that thread runs, slightly after
    // construction began.
    explicit Serving(std::chrono::milliseconds wait = 20s)
        : server(STATE)
        , result(std::async(std::launch::async, [this, wait] {
            return server.wait([this] { return cancelled.load(); }, std::chrono::steady_clock::now() + wait);
        }))
    {
    }
    // A failed QCOMPARE returns from the test early, so the cancel is raised here, or the thread
    // could go on for the full 20 seconds. The valid() check is needed because get() in end()
    // leaves the future empty, and waiting on an empty future is undefined.
    ~Serving()
    {
        cancelled = true;
        if (result.valid())
            result.wait();
    }
    // Polls without blocking. Call it only before end(), which empties the future.
    bool still_waiting() { return result.wait_for(0s) == std::future_status::timeout; }
    // Call it once, as get() consumes the result. If the wait has not finished after 5 seconds, it
    // returns a callback whose code is an explanatory text, so the caller's comparison fails with
    // a readable message instead of hanging.
    std::optional<AuthorizationCallback> end()
    {
        if (result.wait_for(5s) != std::future_status::ready)
            return AuthorizationCallback{QStringLiteral("the wait did not end")};
        return result.get();
    }

    // The order of these members matters: the lambda started by the initialiser of result uses
    // cancelled and server, so both must be declared, and thus constructed, before it.
    std::atomic_bool cancelled = false;
    OAuthCallbackServer server;
    std::future<std::optional<AuthorizationCallback>> result;
};

// Folds the outcomes into one comparable string: "no callback" when the wait ended by cancel or
// deadline, "no code" when a callback came without one, and otherwise the code itself.
QString code_of(const std::optional<AuthorizationCallback>& callback)
{
    if (!callback)
        return QStringLiteral("no callback");
    return callback->code.value_or(QStringLiteral("no code"));
}

}  // namespace

class TestOAuthCallbackServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows hold whole raw requests rather than queries, because some of them break the request
    // line or the head itself.
    void other_requests_are_refused_and_the_wait_goes_on_data()
    {
        QTest::addColumn<std::string>("request");
        const std::string state = "state=" + STATE.toStdString();
        QTest::newRow("wrong state") << callback("state=other&code=c");
        // A comparison that only checked whether the value begins with the expected state would
        // let this one through.
        QTest::newRow("state with one character more") << callback(state + "x&code=c");
        // Both values are correct, yet the request is refused: the state has to appear exactly
        // once. A repeated code, by contrast, is accepted and the first one is used.
        QTest::newRow("repeated state") << callback(state + "&code=c&" + state);
        QTest::newRow("empty state") << callback("state=&code=c");
        QTest::newRow("no state") << callback("code=c");
        QTest::newRow("no query") << get("/callback");
        QTest::newRow("other path") << get("/other?" + state + "&code=c");
        QTest::newRow("path below the callback") << get("/callback/x?" + state + "&code=c");
        // %63 is 'c', so this path would equal /callback after decoding. The row requires the path
        // to match as it was sent.
        QTest::newRow("path encoded") << get("/%63allback?" + state + "&code=c");
        QTest::newRow("absolute target") << get("http://127.0.0.1/callback?" + state + "&code=c");
        QTest::newRow("POST") << "POST /callback?" + state + "&code=c HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
        QTest::newRow("not HTTP") << "GET /callback?" + state + "&code=c\r\n\r\n";
        QTest::newRow("head past the limit")
            << "GET /callback?" + state + "&code=c HTTP/1.1\r\nX-Padding: " + std::string(9000, 'p') + "\r\n\r\n";
        // The blank line never comes, so the refusal has to follow from the size alone and not
        // from a finished head.
        QTest::newRow("no end of head within the limit") << "GET /callback?" + state + std::string(9000, 'q');
    }

    void other_requests_are_refused_and_the_wait_goes_on()
    {
        QFETCH(std::string, request);
        Serving serving;
        QCOMPARE(raw_http_exchange(serving.server.port(), request), REFUSED_ANSWER);
        QVERIFY(serving.still_waiting());
        // Sent on a new connection to the same server, to show that the refusal used nothing up.
        // The code comes before the state here, so the order of the fields must not matter.
        QCOMPARE(raw_http_exchange(serving.server.port(), callback("code=the-code&state=" + STATE.toStdString())),
                 ACCEPTED_ANSWER);
        QCOMPARE(code_of(serving.end()), QStringLiteral("the-code"));
    }

    void the_valid_callback_gives_its_first_code_data()
    {
        QTest::addColumn<std::string>("query");
        QTest::addColumn<QString>("code");
        const std::string state = "state=" + STATE.toStdString();
        QTest::newRow("code after state") << state + "&code=abc" << "abc";
        QTest::newRow("first of two codes") << "code=one&" + state + "&code=two" << "one";
        // Fields have to be split before they are decoded. Decoding first would turn %26 into a
        // separator and cut the code down to "a".
        QTest::newRow("code that looks like more fields") << state + "&code=a%26grant_type%3Dx" << "a&grant_type=x";
        // A bare plus becomes a space while %2B becomes a plus, so "a+b%2B" gives "a b+".
        QTest::newRow("plus as a space") << state + "&code=a+b%2B" << "a b+";
        // A declined sign-in with the right state is still the callback: it gets the accepted
        // answer and ends the wait, only without a code.
        QTest::newRow("declined") << state + "&error=access_denied" << "no code";
        QTest::newRow("empty code") << "code=&" + state << "no code";
        QTest::newRow("state encoded") << "state=" + QUrl::toPercentEncoding(STATE, {}, "-_").toStdString() + "&code=z"
                                       << "z";
    }

    void the_valid_callback_gives_its_first_code()
    {
        QFETCH(std::string, query);
        QFETCH(QString, code);
        Serving serving;
        QCOMPARE(raw_http_exchange(serving.server.port(), callback(query)), ACCEPTED_ANSWER);
        QCOMPARE(code_of(serving.end()), code);
    }

    void a_head_just_within_the_limit_is_read()
    {
        Serving serving;
        std::string request = callback("state=" + STATE.toStdString() + "&code=c");
        // "X-Padding: " is 11 bytes and the line end 2, which makes the 13 subtracted, so the new
        // line fills exactly what is missing to 8192. Inserting it 2 bytes before the end keeps
        // the blank line last.
        request.insert(request.size() - 2, "X-Padding: " + std::string(8192 - request.size() - 13, 'p') + "\r\n");
        QCOMPARE(request.size(), std::size_t(8192));
        QCOMPARE(raw_http_exchange(serving.server.port(), request), ACCEPTED_ANSWER);
        QCOMPARE(code_of(serving.end()), QStringLiteral("c"));
    }

    void the_server_closes_after_the_first_callback()
    {
        Serving serving;
        const quint16 port = serving.server.port();
        QCOMPARE(raw_http_exchange(port, callback("state=" + STATE.toStdString() + "&code=first")), ACCEPTED_ANSWER);
        QCOMPARE(code_of(serving.end()), QStringLiteral("first"));
        // The server object is still alive inside serving, so the port must have been closed by
        // the end of the wait and not by the destructor.
        QCOMPARE(raw_http_exchange(port, callback("state=" + STATE.toStdString() + "&code=second")), std::string("refused"));
    }

    void silent_clients_hold_up_neither_the_callback_nor_a_cancel_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("callback") << false;
        QTest::newRow("cancel") << true;
    }

    void silent_clients_hold_up_neither_the_callback_nor_a_cancel()
    {
        QFETCH(bool, cancel);
        Serving serving;
        std::vector<int> silent;
        for (int client = 0; client < 100; ++client) {
            const int fd = connect_tcp(serving.server.port());
            QVERIFY(fd >= 0);
            // Half of them start a request and never finish it.
            if (client % 2 == 1)
                ::send(fd, "GET /callback?state=", 20, MSG_NOSIGNAL);
            silent.push_back(fd);
        }
        // Gives the server time to take in the 100 connections before the check that none of them
        // ended the wait. The clock starts afterwards, so this pause is not measured.
        QTest::qWait(300);
        QVERIFY(serving.still_waiting());
        QElapsedTimer clock;
        clock.start();
        if (cancel) {
            serving.cancelled = true;
            QCOMPARE(code_of(serving.end()), QStringLiteral("no callback"));
            QVERIFY2(clock.elapsed() <= 300, qPrintable(QString::number(clock.elapsed())));
        } else {
            QCOMPARE(raw_http_exchange(serving.server.port(), callback("state=" + STATE.toStdString() + "&code=c")),
                     ACCEPTED_ANSWER);
            QCOMPARE(code_of(serving.end()), QStringLiteral("c"));
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        }
        for (int fd : silent)
            ::close(fd);
    }

    void the_wait_ends_at_its_deadline()
    {
        QElapsedTimer clock;
        // Started before the server is built, so the measured time cannot be shorter than the 400
        // ms wait. The upper bound leaves 500 ms for thread start and scheduling.
        clock.start();
        Serving serving(400ms);
        QCOMPARE(code_of(serving.end()), QStringLiteral("no callback"));
        QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    }

    void only_127_0_0_1_answers()
    {
        Serving serving;
        QVERIFY(serving.server.port() != 0);
        QCOMPARE(serving.server.redirect_uri(),
                 QStringLiteral("http://127.0.0.1:%1/callback").arg(serving.server.port()));
        // Another loopback address, and every other address of this machine.
        QStringList others{"127.0.0.2"};
        // A server bound to every interface would answer on these addresses too. IPv6 addresses
        // are left out.
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                others << address.toString();
        }
        for (const QString& address : others) {
            const int fd = connect_tcp(serving.server.port(), qPrintable(address));
            // Closed before the check, because a failing QVERIFY2 returns from the test at once
            // and would leave the descriptor open.
            if (fd >= 0)
                ::close(fd);
            QVERIFY2(fd < 0, qPrintable(address));
        }
        QVERIFY(serving.still_waiting());
    }

    void a_port_in_use_is_refused()
    {
        OAuthCallbackServer first(STATE);
        // The port is taken in the constructor, so the second server fails there and not in a
        // later wait. The first must stay alive through this line to keep the port occupied.
        QVERIFY_THROWS_EXCEPTION(std::system_error, OAuthCallbackServer(STATE, first.port()));
    }
};

CVN_TEST_MAIN(TestOAuthCallbackServer)
#include "tst_oauth_callback_server.moc"
