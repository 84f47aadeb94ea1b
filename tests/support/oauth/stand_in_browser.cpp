/*
 * Plays the user's part in a sign-in against the loopback servers. The opener records the URL and
 * starts a thread, which asks the authorization page for its redirect and then sends one or more
 * callbacks, shaped by the mode, to the client's listener. One mutex guards the URLs, the answers,
 * the first problem and the count of running visits, and wait_done sleeps until that count is
 * zero. Read the results after wait_done, since the opener returns before the visit has happened.
 */
#include "support/oauth/stand_in_browser.h"

#include "storage/connections/connection_error.h"
#include "support/oauth/oauth_test_servers.h"

#include <httplib.h>

#include <QUrl>

namespace cvn::test {
namespace {

constexpr char NO_BROWSER[] = "Could not open your browser. Configure a default browser and retry.";
constexpr time_t AUTHORIZATION_TIMEOUT_S = 10;
// A client that stopped listening after the first callback leaves later ones queued unanswered.
constexpr time_t CALLBACK_TIMEOUT_S = 3;

// "scheme://host:port" and the rest of a URL as written.
std::pair<std::string, std::string> split_origin(const std::string& url)
{
    const std::size_t authority = url.find("://");
    const std::size_t path = authority == std::string::npos ? std::string::npos : url.find('/', authority + 3);
    if (path == std::string::npos)
        return {url, "/"};
    return {url.substr(0, path), url.substr(path)};
}

// The raw value of a query parameter in a target, "" when absent.
std::string raw_param(const std::string& target, const std::string& name)
{
    const std::size_t question = target.find('?');
    if (question == std::string::npos)
        return {};
    const std::string query = target.substr(question + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string item = query.substr(start, end - start);
        // Comparing with the "=" included keeps "state" from matching "state_2=x". The value stays
        // percent-encoded, ready to be put back into a URL.
        if (item.compare(0, name.size() + 1, name + "=") == 0)
            return item.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

}  // namespace

StandInBrowser::StandInBrowser(const OAuthTestServers& servers, Mode mode)
    : ca_file_(servers.ca_file())
    , servers_port_(servers.port())
    , mode_(mode)
{
}

StandInBrowser::~StandInBrowser()
{
    // A visit uses this object's members, so every thread has to end before they are destroyed.
    for (std::thread& visit : visits_)
        visit.join();
}

BrowserOpener StandInBrowser::opener()
{
    return [this](const QString& url) { open(url); };
}

std::vector<QString> StandInBrowser::opened_urls() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<StandInBrowser::CallbackAnswer> StandInBrowser::callback_answers() const
{
    std::lock_guard lock(mutex_);
    return answers_;
}

std::string StandInBrowser::problem() const
{
    std::lock_guard lock(mutex_);
    return problem_;
}

bool StandInBrowser::wait_done(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return done_signal_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

void StandInBrowser::open(const QString& url)
{
    // Thrown before anything is recorded, so opened_urls stays empty in this mode.
    if (mode_ == Mode::unavailable)
        throw ConnectionError(QString::fromLatin1(NO_BROWSER));
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    if (mode_ == Mode::never)
        return;
    // Counted here and not in the thread; otherwise wait_done could see zero before the visit had
    // begun.
    ++running_;
    visits_.emplace_back([this, url] {
        visit(url);
        std::lock_guard done(mutex_);
        --running_;
        done_signal_.notify_all();
    });
}

void StandInBrowser::visit(QString url)
{
    const std::string location = authorization_redirect(url);
    if (location.empty())
        return;
    const auto [origin, target] = split_origin(location);
    const std::string base = location.substr(0, location.find('?'));
    const std::string state = raw_param(target, "state");
    switch (mode_) {
    case Mode::follow:
        call_back(location);
        break;
    case Mode::decline:
        call_back(base + "?error=access_denied&state=" + state);
        break;
    case Mode::wrong_callbacks_first: {
        const std::string code = raw_param(target, "code");
        call_back(base + "?code=" + code + "&state=wrong-" + state);
        // The redirect already holds a state, so appending it sends the parameter twice.
        call_back(location + "&state=" + state);
        call_back(origin + "/elsewhere?code=" + code + "&state=" + state);
        call_back(location);
        break;
    }
    case Mode::twice:
        call_back(location);
        call_back(location);
        break;
    case Mode::never:
    case Mode::unavailable:
        break;
    }
}

std::string StandInBrowser::authorization_redirect(const QString& url)
{
    const QUrl parsed(url);
    // port() is -1 when the URL names none, so such a URL is refused too.
    if (parsed.scheme() != QLatin1String("https") || parsed.port() != servers_port_) {
        note_problem("the authorization URL is not on the OAuth test servers");
        return {};
    }
    const std::string host = parsed.host().toStdString();
    httplib::SSLClient client(host, servers_port_);
    // Connects to loopback while the certificate check and the Host header keep the service's
    // published name, by which the servers tell the services apart.
    client.set_hostname_addr_map({{host, "127.0.0.1"}});
    client.set_ca_cert_path(ca_file_);
    client.enable_server_certificate_verification(true);
    // The target is already percent-encoded and has to go out as written; encoding it again would
    // change its values.
    client.set_url_encode(false);
    client.set_connection_timeout(AUTHORIZATION_TIMEOUT_S, 0);
    client.set_read_timeout(AUTHORIZATION_TIMEOUT_S, 0);
    const auto answer = client.Get(split_origin(url.toStdString()).second);
    if (!answer || answer->status != 302 || !answer->has_header("Location")) {
        note_problem(answer ? "the authorization page answered " + std::to_string(answer->status)
                            : "the authorization page did not answer");
        return {};
    }
    return answer->get_header_value("Location");
}

void StandInBrowser::call_back(const std::string& callback_url)
{
    const auto [origin, target] = split_origin(callback_url);
    const QUrl parsed(QString::fromStdString(origin));
    // Stays at status 0 when the client does not answer, and is kept even then, so the answers
    // list has one entry for each call of this method.
    CallbackAnswer record{target, 0, {}};
    if (parsed.scheme() == QLatin1String("http") && parsed.host() == QLatin1String("127.0.0.1")) {
        httplib::Client client("127.0.0.1", parsed.port());
        client.set_url_encode(false);
        client.set_connection_timeout(CALLBACK_TIMEOUT_S, 0);
        client.set_read_timeout(CALLBACK_TIMEOUT_S, 0);
        if (const auto answer = client.Get(target)) {
            record.status = answer->status;
            record.body = answer->body;
        }
    } else {
        note_problem("the redirect does not lead to a loopback callback");
    }
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(record));
}

// Keeps the first problem only, as later ones may just follow from it. Takes the mutex, so callers
// must not hold it.
void StandInBrowser::note_problem(const std::string& text)
{
    std::lock_guard lock(mutex_);
    if (problem_.empty())
        problem_ = text;
}

}  // namespace cvn::test
