/*
 * Runs one loopback HTTPS server that plays the sign-in, listing and download hosts of OneDrive,
 * Google Drive and Dropbox, and gives tests the controls to seed, inspect and disturb it. Each
 * request passes through serve(): it is logged, routed, matched against the armed faults, answered
 * under the state's lock, and handed to send(), which sets up a body that goes out in chunks.
 * Pace, stall and cut are applied while those chunks are produced. State, log, faults and the stop
 * flag each have their own mutex. Pauses wait on the stop signal, so the destructor can end them
 * early.
 */
#include "support/oauth/oauth_test_servers.h"

#include "support/oauth/oauth_test_routes.h"
#include "support/s3/loopback_http_server.h"
#include "support/s3/s3_test_wire.h"
#include "support/s3/test_certificates.h"

#include <QDir>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <stdexcept>

namespace cvn::test {
namespace {

using oauth::FaultActions;
using oauth::OAuthAnswer;
using oauth::OAuthFault;

// Upper bound for the buffer filled on each call of the body provider, so a large generated file
// is never held in memory whole.
constexpr std::size_t BODY_CHUNK = 256 * 1024;
// A paced body goes out in tenths of a second's worth.
constexpr std::uint64_t PACE_SLICES_PER_SECOND = 10;

// resolve() points these names at the loopback address, so a host that route_of() handles must
// also be listed here to be reachable by its real name.
const std::vector<std::string>& served_hosts()
{
    static const std::vector<std::string> hosts = {
        "login.microsoftonline.com", "graph.microsoft.com", GRAPH_DOWNLOAD_HOST,
        "accounts.google.com",       "oauth2.googleapis.com", "www.googleapis.com",
        "www.dropbox.com",           "api.dropboxapi.com",  "content.dropboxapi.com"};
    return hosts;
}

// Only the wanted name is lowered, so the list must already hold lower-case names. A missing
// header and an empty one both give an empty string.
std::string first_value(const OAuthHeaderList& headers, std::string_view name)
{
    const std::string wanted = s3::lower(name);
    const auto found = std::find_if(headers.begin(), headers.end(), [&](const auto& header) { return header.first == wanted; });
    return found == headers.end() ? std::string() : found->second;
}

// Mixed from the path so two generated files differ.
std::uint64_t seed_of(const QString& path)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : path.toUtf8()) {
        // The cast keeps bytes of non-ASCII names from being sign-extended. The multiplication
        // wraps, which is well defined for unsigned values, so a path gives the same seed on every
        // run.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

QString mime_of(const QString& path)
{
    // Matching by extension looks at the name alone, so no such file has to exist on disk. An
    // unknown extension gives application/octet-stream.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

}  // namespace

const char* kind_name(OAuthKind kind)
{
    switch (kind) {
    case OAuthKind::onedrive: return "onedrive";
    case OAuthKind::google: return "google";
    case OAuthKind::dropbox: return "dropbox";
    }
    return "";
}

std::string OAuthLoggedRequest::header(std::string_view name) const
{
    return first_value(headers, name);
}

// Tells a header that was sent empty from one that was not sent, which header() cannot.
bool OAuthLoggedRequest::has_header(std::string_view name) const
{
    const std::string wanted = s3::lower(name);
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) { return header.first == wanted; });
}

std::string OAuthAuthorization::param(std::string_view name) const
{
    return oauth::field(params, name);
}

std::vector<std::string> OAuthAuthorization::param_names() const
{
    std::vector<std::string> names;
    for (const auto& param : params)
        names.push_back(param.first);
    return names;
}

// Declaration order matters: the certificates are built in tls_folder and the HTTP server holds a
// pointer to them, so each is declared after what it needs. The state, faults and log come after
// http and would be destroyed before it, which is why the destructor resets http explicitly.
struct OAuthTestServers::Members {
    explicit Members(const OAuthTestServersOptions& options)
        : state(options)
    {
    }

    QTemporaryDir tls_folder{QDir::tempPath() + "/cvn-oauth-tls-XXXXXX"};
    std::optional<TestCertificates> certificates;
    std::unique_ptr<LoopbackHttpServer> http;
    oauth::ServerState state;
    oauth::OAuthFaultPlan faults;

    mutable std::mutex log_mutex;
    std::vector<OAuthLoggedRequest> log;

    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    bool stopping = false;

    void serve(const httplib::Request& http_request, httplib::Response& response, const httplib::ContentReader* reader);
    OAuthAnswer answer(const oauth::OAuthRequest& request, const std::optional<oauth::RouteTarget>& target,
                       const FaultActions& actions);
    int log_arrival(const oauth::OAuthRequest& request);
    void log_status(int number, int status);
    // False when the servers stop during the pause.
    bool pause(std::chrono::milliseconds duration);
    bool pause_until(std::chrono::steady_clock::time_point moment);
    void send(const OAuthAnswer& answer, const FaultActions& actions, httplib::Response& response);
    void arm(const OAuthSelector& which, OAuthFault fault) { faults.add(which, std::move(fault)); }
};

OAuthTestServers::OAuthTestServers(OAuthTestServersOptions options)
    : m_(std::make_unique<Members>(options))
{
    // OpenSSL writes to the socket itself: a client that hangs up mid-answer must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (!m_->tls_folder.isValid())
        throw std::runtime_error("OAuth test servers: cannot create a folder for their certificates");
    m_->certificates.emplace(m_->tls_folder.path().toStdString());
    m_->http = std::make_unique<LoopbackHttpServer>(&*m_->certificates);
    // The port is known before the server starts. Each address keeps its host and gains the port,
    // so port 40001 appends ":40001". No lock is needed, as no request is served until start()
    // below.
    const QString port = QString::number(m_->http->port());
    OAuthEndpoints& endpoints = m_->state.endpoints;
    for (QString* address : {&endpoints.microsoft_login, &endpoints.graph, &endpoints.google_accounts,
                             &endpoints.google_token, &endpoints.google_apis, &endpoints.dropbox_web,
                             &endpoints.dropbox_api, &endpoints.dropbox_content})
        *address += QLatin1Char(':') + port;
    m_->state.graph_download_base = std::string("https://") + GRAPH_DOWNLOAD_HOST + ":" + port.toStdString();

    // One catch-all pattern per method: httplib matches on the path only, while the routes here
    // depend on the host as well, so serve() does the real routing.
    httplib::Server& http = m_->http->routes();
    // The handlers hold a plain pointer. It stays valid because the destructor ends the server
    // before the Members go.
    Members* members = m_.get();
    http.Get(".*", [members](const httplib::Request& request, httplib::Response& response) {
        members->serve(request, response, nullptr);
    });
    http.Post(".*", [members](const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader& reader) { members->serve(request, response, &reader); });
    m_->http->start();
}

// First wakes the paused requests, then destroys the server while the state, log and faults they
// use still exist. Without the wake-up a request would sleep out its whole pause.
OAuthTestServers::~OAuthTestServers()
{
    {
        // The flag changes under the mutex so that a request which has just tested it and is about
        // to sleep cannot miss the notification.
        std::lock_guard lock(m_->stop_mutex);
        m_->stopping = true;
    }
    m_->stop_signal.notify_all();
    m_->http.reset();
}

void OAuthTestServers::Members::serve(const httplib::Request&, httplib::Response& response,
                                      const httplib::ContentReader* reader)
{
    std::string body;
    // A body that cannot be read to its end leaves no trace: the request is neither logged nor
    // counted against a fault.
    if (reader && !(*reader)([&](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
        }))
        return;
    // The head comes from the loopback server's own record and not from httplib's parsed request,
    // whose parameter is left unnamed.
    const oauth::OAuthRequest request = oauth::parse_head(LoopbackHttpServer::current_head(), std::move(body));
    // Logged before any fault acts, so a delayed or dropped request shows up in requests(), and a
    // hook already finds its own request there.
    const int number = log_arrival(request);
    const auto target = oauth::route_of(request);
    // A request without a route counts against no fault, not even one armed for any service and
    // call.
    const FaultActions actions = target ? faults.take(target->kind, target->api) : FaultActions{};
    // Hooks run with none of the servers' locks held, so a hook may add files, expire tokens or
    // arm further faults.
    for (const auto& hook : actions.hooks)
        hook();
    if (actions.delay.count() > 0 && !pause(actions.delay))
        return;
    // A drop wins over a failure or a replaced body, since no answer is built after it. Hooks and
    // the delay have already taken place.
    if (actions.drop) {
        LoopbackHttpServer::drop_current_connection();
        return;
    }
    OAuthAnswer reply;
    // An exception from a handler reaches the client as a 500 with its message, so the cause can
    // be read in the test's output.
    try {
        reply = answer(request, target, actions);
    } catch (const std::exception& error) {
        reply = OAuthAnswer::text(500, error.what());
    }
    // send() only registers the body; httplib pulls it after serve() returns. The status is
    // therefore logged before the body has gone out, even if that is later cut short.
    send(reply, actions, response);
    log_status(number, reply.status);
}

// The first that applies decides: unknown route, armed failure, replaced body, real handler. The
// two faults skip the handler, so the request changes nothing in the accounts or page tokens.
OAuthAnswer OAuthTestServers::Members::answer(const oauth::OAuthRequest& request,
                                              const std::optional<oauth::RouteTarget>& target,
                                              const FaultActions& actions)
{
    if (!target)
        return OAuthAnswer::text(404, "Nothing is served at " + request.host + request.raw_path + ".");
    if (actions.failure) {
        OAuthAnswer failed = OAuthAnswer::bytes(actions.failure->status, actions.failure->body, "application/json");
        // The fault's headers go last, and send() keeps the last Content-Type it meets, so a fault
        // can replace the JSON type.
        failed.headers.insert(failed.headers.end(), actions.failure->headers.begin(), actions.failure->headers.end());
        return failed;
    }
    if (actions.replaced_body)
        return OAuthAnswer::bytes(200, *actions.replaced_body, "application/json");
    // Held for the handler only. The body is read later without it, so a slow or stalled download
    // does not block other requests.
    std::lock_guard lock(state.mutex);
    return target->handle(state, request, actions.next);
}

void OAuthTestServers::Members::send(const OAuthAnswer& answer, const FaultActions& actions,
                                     httplib::Response& response)
{
    response.status = answer.status;
    std::string content_type;
    for (const auto& [name, value] : answer.headers) {
        // Kept back because the content provider call sets this header itself; setting it here too
        // would send it twice.
        if (s3::lower(name) == "content-type")
            content_type = value;
        else
            response.set_header(name, value);
    }
    // With no bytes to produce there is no provider, so pace, stall and short body have no effect
    // on an empty answer.
    if (answer.length == 0) {
        response.set_header("Content-Type", content_type);
        response.set_header("Content-Length", "0");
        return;
    }
    // The announced length stays the full one. With 1000 bytes and a short body of 300, the client
    // is promised 1000, receives 300 and then loses the transfer.
    const std::uint64_t cut = actions.short_body ? std::min(*actions.short_body, answer.length) : answer.length;
    // Without a stall this is the full length, an offset the provider is not asked for, so the
    // pause below is never reached.
    const std::uint64_t stall_at = actions.stall ? actions.stall->amount : answer.length;
    const auto stall_for = actions.stall ? actions.stall->pause : std::chrono::milliseconds(0);
    const std::uint64_t pace = actions.pace.value_or(0);
    // A tenth of a second's worth, but at least 1 byte and at most BODY_CHUNK: a pace of 50000
    // gives 5000, a pace of 5 gives 1. A pace of 0 means unpaced.
    const std::uint64_t chunk = pace ? std::clamp<std::uint64_t>(pace / PACE_SLICES_PER_SECOND, 1, BODY_CHUNK) : BODY_CHUNK;
    // Both values must last from one provider call to the next, after send() has returned, so they
    // live on the heap and are owned by the provider.
    auto stalled = std::make_shared<bool>(false);
    auto started = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    response.set_content_provider(
        answer.length, content_type,
        [this, read = answer.read, cut, stall_at, stall_for, pace, chunk, stalled, started](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= cut)
                return false;
            std::uint64_t end = std::min<std::uint64_t>(offset + std::min<std::uint64_t>(length, chunk), cut);
            // Ends the chunk exactly at the stall point. With a stall at 100000, the first unpaced
            // chunk is 0 to 100000 instead of 0 to 262144, and the next call starts with the
            // pause.
            if (!*stalled && offset < stall_at)
                end = std::min(end, stall_at);
            // Marked before waiting, so the body stalls once. A stall at 0 pauses before the first
            // body byte; one at or beyond the cut is never reached.
            if (!*stalled && offset >= stall_at) {
                *stalled = true;
                if (!pause(stall_for))
                    return false;
            }
            if (pace) {
                if (!*started)
                    *started = std::chrono::steady_clock::now();
                // Each deadline counts from the first chunk, not from the previous one, so time
                // spent writing does not slow the rate. At 50000 bytes a second, offset 0 goes at
                // once, offset 5000 is due after 0.1 s and offset 10000 after 0.2 s. After a stall
                // the body catches up.
                const auto due = **started + std::chrono::microseconds(offset * 1000000 / pace);
                if (!pause_until(due))
                    return false;
            }
            std::string buffer(end - offset, '\0');
            read(offset, buffer.data(), buffer.size());
            return sink.write(buffer.data(), buffer.size());
        });
}

int OAuthTestServers::Members::log_arrival(const oauth::OAuthRequest& request)
{
    OAuthLoggedRequest entry;
    entry.method = request.method;
    entry.host = request.host;
    entry.path = request.raw_path;
    entry.query = request.raw_query;
    entry.headers = request.headers;
    entry.body = request.body;
    entry.time = std::chrono::system_clock::now();
    std::lock_guard lock(log_mutex);
    // Numbers start at 1 and entries are not removed, so a number also gives the entry's place. A
    // number is handed out instead of a reference because later arrivals can move the entries.
    entry.number = static_cast<int>(log.size()) + 1;
    log.push_back(std::move(entry));
    return log.back().number;
}

void OAuthTestServers::Members::log_status(int number, int status)
{
    std::lock_guard lock(log_mutex);
    log[static_cast<std::size_t>(number) - 1].status = status;
}

bool OAuthTestServers::Members::pause(std::chrono::milliseconds duration)
{
    return pause_until(std::chrono::steady_clock::now() + duration);
}

bool OAuthTestServers::Members::pause_until(std::chrono::steady_clock::time_point moment)
{
    std::unique_lock lock(stop_mutex);
    // The wait gives the flag's value when it ends, so the result is true when the moment came and
    // false when the servers are stopping. A moment already past returns without waiting.
    return !stop_signal.wait_until(lock, moment, [this] { return stopping; });
}

OAuthEndpoints OAuthTestServers::endpoints() const
{
    // Read without a lock, as the addresses do not change after the constructor.
    return m_->state.endpoints;
}

// Lets a client keep the real host names, which routing depends on, while it connects to the
// loopback address. The overrides hold for this server's port only.
std::vector<cvn::s3::ResolveOverride> OAuthTestServers::resolve() const
{
    std::vector<cvn::s3::ResolveOverride> overrides;
    for (const std::string& host : served_hosts())
        overrides.push_back({host, port(), "127.0.0.1"});
    return overrides;
}

std::string OAuthTestServers::ca_file() const
{
    return m_->certificates->ca_file();
}

int OAuthTestServers::port() const
{
    return m_->http->port();
}

ObjectClientOptions OAuthTestServers::client_options(BrowserOpener browser) const
{
    ObjectClientOptions options;
    options.ca_file = ca_file();
    options.resolve = resolve();
    options.oauth.endpoints = endpoints();
    options.oauth.open_browser = std::move(browser);
    return options;
}

// For Google this gives "cvn-test-google-client". ServerState registers the same ids at start, so
// a test can sign in with them without registering a client.
std::string OAuthTestServers::client_id(OAuthKind kind)
{
    return std::string("cvn-test-") + kind_name(kind) + "-client";
}

// This and the account calls below take the lock that answer() holds around a handler, so a change
// falls between two handlers and not in the middle of one.
void OAuthTestServers::register_client(OAuthKind kind, const std::string& client_id, const std::string& client_secret)
{
    std::lock_guard lock(m_->state.mutex);
    m_->state.accounts.register_client(kind, client_id, client_secret);
}

void OAuthTestServers::set_decline(bool decline)
{
    std::lock_guard lock(m_->state.mutex);
    m_->state.accounts.set_decline(decline);
}

void OAuthTestServers::set_rotate_refresh_tokens(bool rotate)
{
    std::lock_guard lock(m_->state.mutex);
    m_->state.accounts.set_rotate(rotate);
}

OAuthTokens OAuthTestServers::issue_tokens(OAuthKind kind, const std::string& client_id)
{
    std::lock_guard lock(m_->state.mutex);
    return m_->state.accounts.issue_tokens(kind, client_id);
}

void OAuthTestServers::expire_access_tokens()
{
    std::lock_guard lock(m_->state.mutex);
    m_->state.accounts.expire_access_tokens();
}

void OAuthTestServers::revoke_refresh_token(const std::string& refresh_token)
{
    std::lock_guard lock(m_->state.mutex);
    m_->state.accounts.revoke_refresh_token(refresh_token);
}

int OAuthTestServers::code_exchanges() const
{
    std::lock_guard lock(m_->state.mutex);
    return m_->state.accounts.code_exchanges();
}

int OAuthTestServers::refreshes() const
{
    std::lock_guard lock(m_->state.mutex);
    return m_->state.accounts.refreshes();
}

std::vector<OAuthAuthorization> OAuthTestServers::authorizations() const
{
    std::lock_guard lock(m_->state.mutex);
    return m_->state.accounts.authorizations();
}

std::string OAuthTestServers::add_folder(OAuthKind kind, const QString& path)
{
    std::lock_guard lock(m_->state.mutex);
    oauth::OAuthTestContent& content = m_->state.content(kind);
    // The id is copied into the result before the lock is released; the item itself may move when
    // another is added.
    return content.at(content.add_folder(path)).id;
}

std::string OAuthTestServers::add_file(OAuthKind kind, const QString& path, const QByteArray& data)
{
    // The size is given separately from the data because send() announces it as the body's length,
    // so the two must agree.
    oauth::FileBytes bytes{std::make_shared<const QByteArray>(data), 0, static_cast<std::uint64_t>(data.size())};
    std::lock_guard lock(m_->state.mutex);
    oauth::OAuthTestContent& content = m_->state.content(kind);
    return content.at(content.add_file(path, std::move(bytes), mime_of(path))).id;
}

std::string OAuthTestServers::add_generated_file(OAuthKind kind, const QString& path, qint64 size)
{
    // Null data marks the bytes as generated. The seed depends on the path alone, so the same path
    // and size give the same content in every run.
    oauth::FileBytes bytes{nullptr, seed_of(path), static_cast<std::uint64_t>(size)};
    std::lock_guard lock(m_->state.mutex);
    oauth::OAuthTestContent& content = m_->state.content(kind);
    return content.at(content.add_file(path, std::move(bytes), mime_of(path))).id;
}

std::string OAuthTestServers::add_native_document(const QString& path)
{
    // The data is empty but not null, so this counts as a given file of no bytes and not as a
    // generated one.
    oauth::FileBytes bytes{std::make_shared<const QByteArray>(), 0, 0};
    std::lock_guard lock(m_->state.mutex);
    oauth::OAuthTestContent& content = m_->state.content(OAuthKind::google);
    return content.at(content.add_file(path, std::move(bytes), QStringLiteral("application/vnd.google-apps.document"))).id;
}

std::optional<OAuthTestItem> OAuthTestServers::item(OAuthKind kind, const QString& path) const
{
    std::lock_guard lock(m_->state.mutex);
    const oauth::OAuthTestContent& content = m_->state.content(kind);
    const int index = content.find(path);
    if (index < 0)
        return std::nullopt;
    // The reference is good only under the lock, so the result is built as a copy before
    // returning.
    const oauth::ContentItem& found = content.at(index);
    return OAuthTestItem{found.id,
                         found.name,
                         found.is_dir,
                         static_cast<qint64>(found.bytes.size),
                         found.mime,
                         oauth::service_time(kind, found.created),
                         oauth::service_time(kind, found.modified)};
}

QByteArray OAuthTestServers::sha256_of(OAuthKind kind, const QString& path) const
{
    // Copied out under the lock and hashed after it, so hashing a large generated file does not
    // hold up requests. Copying is cheap, as given data is shared through its pointer.
    oauth::FileBytes bytes;
    {
        std::lock_guard lock(m_->state.mutex);
        const oauth::OAuthTestContent& content = m_->state.content(kind);
        const int index = content.find(path);
        if (index < 0 || content.at(index).is_dir)
            throw std::invalid_argument("OAuth test servers: no such file");
        bytes = content.at(index).bytes;
    }
    return bytes.sha256_hex();
}

std::vector<OAuthLoggedRequest> OAuthTestServers::requests() const
{
    // A copy of the log as it stands; a request still in progress is in it without its final
    // status.
    std::lock_guard lock(m_->log_mutex);
    return m_->log;
}

void OAuthTestServers::fail(const OAuthSelector& which, int status, std::string body, OAuthHeaderList headers)
{
    OAuthFault fault{.kind = OAuthFault::Kind::fail, .status = status, .body = std::move(body), .headers = std::move(headers)};
    m_->arm(which, std::move(fault));
}

void OAuthTestServers::delay(const OAuthSelector& which, std::chrono::milliseconds pause)
{
    m_->arm(which, {.kind = OAuthFault::Kind::delay, .pause = pause});
}

void OAuthTestServers::drop_connection(const OAuthSelector& which)
{
    m_->arm(which, {.kind = OAuthFault::Kind::drop});
}

void OAuthTestServers::stall_body(const OAuthSelector& which, std::size_t after_bytes, std::chrono::milliseconds pause)
{
    m_->arm(which, {.kind = OAuthFault::Kind::stall, .pause = pause, .amount = after_bytes});
}

// The raw text goes out as a 200 JSON answer whatever it holds, which lets a test send malformed
// JSON.
void OAuthTestServers::replace_body(const OAuthSelector& which, std::string raw)
{
    m_->arm(which, {.kind = OAuthFault::Kind::replace, .body = std::move(raw)});
}

// Sets the mode and leaves raw empty; the overload below does the reverse. When both hit one
// request, the one armed last replaces the other entirely.
void OAuthTestServers::override_next(const OAuthSelector& which, NextOverride mode)
{
    m_->arm(which, {.kind = OAuthFault::Kind::next, .next = {mode, std::nullopt}});
}

void OAuthTestServers::override_next(const OAuthSelector& which, std::string raw)
{
    m_->arm(which, {.kind = OAuthFault::Kind::next, .next = {std::nullopt, std::move(raw)}});
}

void OAuthTestServers::pace(const OAuthSelector& which, std::uint64_t bytes_per_second)
{
    m_->arm(which, {.kind = OAuthFault::Kind::pace, .amount = bytes_per_second});
}

void OAuthTestServers::short_body(const OAuthSelector& which, std::size_t sent_bytes)
{
    m_->arm(which, {.kind = OAuthFault::Kind::short_body, .amount = sent_bytes});
}

// The hook runs on the thread serving the request, ahead of any delay, drop or answer, so what it
// changes is visible to that request's handler.
void OAuthTestServers::before(const OAuthSelector& which, std::function<void()> hook)
{
    m_->arm(which, {.kind = OAuthFault::Kind::hook, .hook = std::move(hook)});
}

// Affects requests that have not yet taken their faults; one already delayed or stalled carries on
// with its own copy.
void OAuthTestServers::clear_faults()
{
    m_->faults.clear();
}

}  // namespace cvn::test
