// Seeded requests to the sign-in's callback server: broken, misdirected and
// hostile ones, none holding our state exactly once on the callback address.
// None may end the wait or be answered as the callback; each is refused or
// closed, and the valid callback that ends every batch is still taken.
#include "campaign_table.h"
#include "storage/connections/oauth/oauth_callback_server.h"
#include "storage/connections/oauth/pkce.h"
#include "support/fixtures/raw_http_client.h"

#include <QUrl>

#include <atomic>
#include <future>
#include <string>

namespace cvn::reliability {
namespace {

// Fires malformed or misdirected requests at a live callback server while another thread waits on
// it for the real callback. The builders work in layers: `query` mixes parameters, `get` and
// `head` wrap them into a request, and `hostile_request` picks one kind of defect. `run_batch`
// sends them one by one, sorts the exact answers and polls the waiting thread after each, then
// sends a valid callback to show that the server still works. A batch draws its requests from a
// seed of its own, but the state comes from `sign_in_state`, outside that generator.
constexpr int BATCHES = 100;
constexpr int REQUESTS_PER_BATCH = 100;
// Status, content type and body joined by bars, the form in which the test client returns an
// answer. It is compared whole, so a change of wording on the server must be made here too.
const std::string REFUSED = "400|text/plain; charset=utf-8|Invalid authorization callback.";
const std::string ACCEPTED = "200|text/plain; charset=utf-8|Return to Corvane.";
// The 64 characters of base64url, so that a changed state still looks like a real one.
const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Draws one of the choices, which must not be empty. The list is built in full before the draw, so
// choices that draw random numbers themselves use them up even when not picked.
std::string pick(QRandomGenerator& random, const std::vector<std::string>& choices)
{
    return choices[random.bounded(quint32(choices.size()))];
}

std::string random_bytes(QRandomGenerator& random, std::size_t size, bool printable)
{
    // Printable means codes 32 to 126, which cannot contain a line break and so cannot end a
    // header early. Otherwise any byte from 0 to 255 may come, NUL and line breaks included.
    std::string bytes(size, ' ');
    for (char& byte : bytes)
        byte = printable ? char(32 + random.bounded(95)) : char(random.bounded(256));
    return bytes;
}

// The state as a query value: plain, fully percent-encoded or with "+" for nothing.
std::string encoded(QRandomGenerator& random, const std::string& value)
{
    if (random.bounded(2) == 0)
        return value;
    // The last argument forces escapes for lower-case letters, "-" and "_", which would normally
    // stay plain; capitals and digits are left alone. So "aB3" becomes "%61B3", which decodes to
    // the same state.
    return QUrl::toPercentEncoding(QString::fromStdString(value), {}, "-_abcdefghijklmnopqrstuvwxyz").toStdString();
}

// Our state with one change a decoder cannot undo.
std::string near_state(QRandomGenerator& random, std::string state)
{
    // With "abcd" and position 2, the branches give for example "abXd", "abd", "abXcd", "abcd="
    // and "ab". The state must not be empty, as a position is drawn from its length.
    const std::size_t at = random.bounded(quint32(state.size()));
    switch (random.bounded(5)) {
    case 0: {
        char other = state[at];
        // Draws again until the character differs, since replacing it with itself would yield the
        // valid state.
        while (other == state[at])
            other = ALPHABET[random.bounded(quint32(ALPHABET.size()))];
        state[at] = other;
        break;
    }
    case 1: state.erase(at, 1); break;
    case 2: state.insert(at, 1, ALPHABET[random.bounded(quint32(ALPHABET.size()))]); break;
    case 3: state += pick(random, {"%00", "%20", " ", "\t", "%0D%0A", "=", "x"}); break;
    // The position is below the length, so at least one character is lost; position 0 leaves
    // nothing.
    default: state = state.substr(0, at); break;
    }
    return state;
}

// Ends the line and adds the headers and the blank line that closes the head. The line may itself
// contain line breaks, which is how a caller slips in headers of its own.
std::string head(const std::string& line, QRandomGenerator& random)
{
    std::string headers = "Host: 127.0.0.1\r\n";
    if (random.bounded(3) == 0)
        headers += "User-Agent: " + random_bytes(random, random.bounded(200), true) + "\r\n";
    return line + "\r\n" + headers + "\r\n";
}

std::string get(const std::string& target, QRandomGenerator& random)
{
    return head("GET " + target + " HTTP/1.1", random);
}

// Query pairs in a seeded order around the state pairs given.
std::string query(QRandomGenerator& random, std::vector<std::string> pairs)
{
    if (random.bounded(2) == 0)
        pairs.push_back("code=c0de");
    if (random.bounded(3) == 0)
        pairs.push_back(pick(random, {"scope=files.read", "error=access_denied", "session_state=x", "&", "=", ""}));
    // A Fisher-Yates shuffle: the last open place swaps with a random one up to and including
    // itself, which makes each order equally likely. The state may thus come first, last or in
    // between.
    for (std::size_t index = pairs.size(); index > 1; --index)
        std::swap(pairs[index - 1], pairs[random.bounded(quint32(index))]);
    std::string joined;
    for (const std::string& pair : pairs)
        joined += (joined.empty() ? "" : "&") + pair;
    return joined;
}

// One request that must not be taken as the callback, and what it is.
std::pair<QString, std::string> hostile_request(QRandomGenerator& random, const std::string& state)
{
    // Encoded once and reused below, so these requests carry a state that is right in itself and
    // only the defect around it can get them refused.
    const std::string ours = "state=" + encoded(random, state);
    switch (random.bounded(11)) {
    case 0:
        return {"random state", get("/callback?" + query(random, {"state=" + base64url(QByteArray::fromStdString(
                                                                               random_bytes(random, 32, false)))
                                                                               .toStdString()}),
                                    random)};
    case 1:
        return {"near state", get("/callback?" + query(random, {"state=" + encoded(random, near_state(random, state))}),
                                  random)};
    case 2: {
        // Two to four identical copies. Even though they agree, the state must appear exactly
        // once.
        std::vector<std::string> pairs(2 + random.bounded(3), ours);
        return {"repeated state", get("/callback?" + query(random, pairs), random)};
    }
    case 3:
        // Because the pairs are shuffled, a server that looked only at the first or only at the
        // last state would accept some of these.
        return {"state and a near one",
                get("/callback?" + query(random, {ours, "state=" + near_state(random, state)}), random)};
    case 4:
        return {"other path", get(pick(random, {"/", "/Callback", "/callback/", "//callback", "/callback;x",
                                                "/%63allback", "/callback%3F", "/callbackx", "/x/callback",
                                                "callback", "*", "http://127.0.0.1/callback"})
                                      + "?" + query(random, {ours}),
                                  random)};
    case 5:
        // Method names are case-sensitive in HTTP, so "get" is a different method from GET. The
        // empty choice makes the line start with a space.
        return {"other method",
                head(pick(random, {"POST", "HEAD", "PUT", "get", "OPTIONS", "GET\t", "CONNECT", ""}) + " /callback?"
                         + query(random, {ours}) + " HTTP/1.1",
                     random)};
    case 6:
        // In turn: no version, a doubled space, another HTTP version, another protocol, and an
        // extra word before the version.
        return {"broken request line",
                head(pick(random, {"GET /callback?" + query(random, {ours}),
                                   "GET  /callback?" + query(random, {ours}) + " HTTP/1.1",
                                   "GET /callback?" + query(random, {ours}) + " HTTP/2",
                                   "GET /callback?" + query(random, {ours}) + " FTP/1.1",
                                   "GET /callback?" + query(random, {ours}) + " x HTTP/1.1"}),
                     random)};
    case 7:
        // The value is our exact state, so only the comparison of the parameter's name can turn
        // the request away.
        return {"state under another name",
                get("/callback?" + query(random, {pick(random, {"xstate", "State", "state_", "state[]", "sta%00te",
                                                                "%20state", "st+ate"})
                                                  + "=" + state}),
                    random)};
    case 8:
        // The target has no query at all; the line break puts the state into a header that follows
        // the request line.
        return {"state outside the query",
                head("GET /callback HTTP/1.1\r\n" + pick(random, {"Cookie: ", "Referer: /callback?", "X-State: "})
                         + ours,
                     random)};
    case 9: {
        std::string request = get("/callback?" + query(random, {ours}), random);
        // Two bytes before the end is just ahead of the closing blank line, so the padding becomes
        // the last header. Its value alone is as long as the limit, and with the rest the head
        // must exceed it.
        request.insert(request.size() - 2,
                       "X-Padding: " + random_bytes(random, cvn::CALLBACK_HEAD_LIMIT, true) + "\r\n");
        return {"head past the limit", request};
    }
    default:
        // From 0 to 11999 bytes, so an empty request can occur as well.
        return {"random bytes", random_bytes(random, random.bounded(12000), random.bounded(2) == 0)};
    }
}

void run_batch(quint32 seed, Findings& findings)
{
    QRandomGenerator random(seed);
    const QString state = sign_in_state();
    std::atomic_bool stop = false;
    OAuthCallbackServer server(state);
    // Declared after `stop` and `server`, which the thread uses, so it is destroyed first. The
    // destructor of a future from `std::async` blocks until the thread ends, and thus no return
    // leaves the thread with dangling references.
    auto waiting = std::async(std::launch::async, [&] {
        return server.wait([&] { return stop.load(); }, std::chrono::steady_clock::now() + std::chrono::minutes(2));
    });
    int refused = 0;
    int closed = 0;
    for (int index = 0; index < REQUESTS_PER_BATCH; ++index) {
        const auto [kind, request] = hostile_request(random, state.toStdString());
        const std::string answer = test::raw_http_exchange(server.port(), request);
        if (answer == REFUSED)
            ++refused;
        else if (answer.starts_with("no answer: ") && answer.size() == 11)
            ++closed;
        else
            findings.fail(QStringLiteral("request %1 (%2) answered %3")
                              .arg(index)
                              .arg(kind, QString::fromStdString(answer.substr(0, 80))));
        // A zero timeout only polls. Once the wait has ended the remaining requests would prove
        // nothing, so the batch stops here.
        if (waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            findings.fail(QStringLiteral("request %1 (%2) ended the wait").arg(index).arg(kind));
            return;
        }
    }
    const std::string code = "code-" + std::to_string(seed);
    const std::string last = test::raw_http_exchange(
        server.port(), get("/callback?" + query(random, {"state=" + state.toStdString()}) + "&code=" + code, random));
    if (last != ACCEPTED)
        findings.fail(QStringLiteral("the valid callback was answered %1").arg(QString::fromStdString(last)));
    if (waiting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Must be set before returning, because the future's destructor joins the thread, which
        // would otherwise hold the batch until the two-minute deadline.
        stop = true;
        findings.crashes += 1;
        findings.fail(QStringLiteral("the wait did not end after the valid callback"));
        return;
    }
    // Rethrows here anything that the wait threw in its own thread.
    const std::optional<AuthorizationCallback> callback = waiting.get();
    if (!callback || !callback->code)
        findings.fail(QStringLiteral("the valid callback gave no code"));
    findings.ending = QStringLiteral("%1 refused, %2 closed unanswered, then the callback").arg(refused).arg(closed);
}

}  // namespace

Campaign oauth_callbacks_campaign()
{
    return {QStringLiteral("oauth_callbacks"), QStringLiteral("sign-in callbacks"), [](QRandomGenerator& random) {
                std::vector<Case> cases;
                for (int batch = 0; batch < BATCHES; ++batch) {
                    // Drawn now and stored in the case, so a batch sends from the same random
                    // sequence whichever batches ran before it.
                    const quint32 seed = random.generate();
                    cases.push_back({QStringLiteral("%1 requests, batch %2").arg(REQUESTS_PER_BATCH).arg(batch),
                                     [seed](Findings& findings) { run_batch(seed, findings); }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
