/*
 * Answers every HTTP request of the test server through one function, Members::serve(), which runs
 * on the HTTP server's threads. It reads the body, builds an S3 request from the raw request head,
 * logs its arrival and collects the faults armed for it. Depending on those faults it fails, drops
 * or routes the request after checking its signature. The answer then loses any stripped headers
 * and elements, and send() hands it over for streaming. The log is shared with the test thread
 * under log_mutex, and stop_mutex guards the flag that ends pauses when the server is destroyed.
 */
#include "support/s3/s3_test_server.h"

#include "support/s3/request_head.h"
#include "support/s3/s3_test_server_members.h"
#include "support/s3/s3_test_signature.h"

#include <QDir>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cvn::test {
namespace {

using s3::Clock;

// Upper limit for what one call of the content provider in send() writes, so a large body goes out
// in several steps.
constexpr std::size_t SEND_CHUNK = 256 * 1024;

// Decides when a dropped connection breaks: these methods are applied first, while a GET breaks
// inside its body.
bool is_write(const std::string& method)
{
    return method == "PUT" || method == "POST" || method == "DELETE";
}

// A PUT with a copy source is CopyObject or UploadPartCopy, and a POST with uploadId completes an
// upload. For other requests serve() ignores the fault and routes them as usual.
bool may_answer_error_in_200(const s3::S3Request& request)
{
    const bool copy = request.method == "PUT" && request.has_header("x-amz-copy-source");
    const bool complete = request.method == "POST" && request.has_param("uploadId");
    return copy || complete;
}

// Splits the path before decoding it, so an encoded slash stays in its part: "/b/a%2Fc" gives
// bucket "b" and key "a/c". The raw path and query are kept too, because the signature is checked
// against them.
s3::S3Request parse_request(const std::string& head, std::shared_ptr<const std::string> body)
{
    RequestHead sent = parse_request_head(head);
    s3::S3Request request;
    request.method = std::move(sent.method);
    request.headers = std::move(sent.headers);
    // The sort must be stable: canonical_request() joins the values of a repeated header in list
    // order, which has to be the order they were sent in.
    std::stable_sort(request.headers.begin(), request.headers.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    request.raw_path = std::move(sent.raw_path);
    request.raw_query = std::move(sent.raw_query);
    // Drops the leading slash. For "/" or an empty path, bucket and key both stay empty.
    const std::string path = request.raw_path.size() > 1 ? request.raw_path.substr(1) : std::string();
    const auto slash = path.find('/');
    // Without a slash this takes the whole path, so "/b" addresses the bucket itself and the key
    // stays empty.
    request.bucket = s3::percent_decode(path.substr(0, slash));
    if (slash != std::string::npos)
        request.key = s3::percent_decode(path.substr(slash + 1));
    request.query = s3::parse_query(request.raw_query);
    request.body = std::move(body);
    return request;
}

// The XML answer without any <name>…</name> or <name/>; other answers as they are.
s3::S3Answer without_element(s3::S3Answer answer, const std::string& name)
{
    if (answer.content_type != "application/xml")
        return answer;
    std::string document = *answer.body;
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    const std::string empty = "<" + name + "/>";
    for (std::size_t at; (at = document.find(empty)) != std::string::npos;)
        document.erase(at, empty.size());
    // For ETag in "<a><ETag>x</ETag></a>", at is 3 and end is 10, so 10 + 7 - 3 = 14 characters go
    // and "<a></a>" remains.
    for (std::size_t at; (at = document.find(open)) != std::string::npos;) {
        const std::size_t end = document.find(close, at);
        // Without this exit an unclosed element would be found again forever.
        if (end == std::string::npos)
            break;
        document.erase(at, end + close.size() - at);
    }
    const int status = answer.status;
    // Builds a new answer around the shortened document instead of swapping the body, then carries
    // the old headers over.
    s3::S3Answer stripped = s3::S3Answer::xml(std::move(document), status);
    stripped.headers = std::move(answer.headers);
    return stripped;
}

}  // namespace

S3TestServer::S3TestServer(S3TestServerOptions options)
    : m_(std::make_unique<Members>(std::move(options)))
{
    // OpenSSL writes to the socket itself: a client that hangs up mid-answer must not
    // kill the test process.
    ::signal(SIGPIPE, SIG_IGN);
    if (m_->options.https) {
        m_->tls_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/cvn-s3-tls-XXXXXX");
        if (!m_->tls_folder->isValid())
            throw std::runtime_error("S3 test server: cannot create a folder for its certificates");
        m_->certificates.emplace(m_->tls_folder->path().toStdString());
    }
    // The HTTP server gets a pointer into m_->certificates, so the certificates must stay in place
    // for as long as it runs.
    m_->http = std::make_unique<LoopbackHttpServer>(m_->certificates ? &*m_->certificates : nullptr, m_->options.port);
    httplib::Server& http = m_->http->routes();
    // The answers set their own ranges; httplib must not cut bodies a second time.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // httplib passes the request as const, hence the cast. Returning Unhandled lets the
        // request go on to the routes below.
        const_cast<httplib::Request&>(request).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The handlers keep a bare pointer. That holds because Members sits on the heap and the
    // destructor ends the HTTP server before Members goes.
    Members* members = m_.get();
    const auto plain = [members](const httplib::Request& request, httplib::Response& response) {
        members->serve(request, response, nullptr);
    };
    const auto with_body = [members](const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& reader) {
        members->serve(request, response, &reader);
    };
    // httplib sends HEAD requests through the Get routes as well.
    http.Get(".*", plain);
    http.Delete(".*", with_body);
    http.Put(".*", with_body);
    http.Post(".*", with_body);
    // Comes last, since requests can arrive from here on and need the handlers in place.
    m_->http->start();
}

// Sets the flag under the mutex, so a thread about to wait in pause() cannot miss it, and wakes
// the paused requests before the HTTP server is torn down. The explicit reset matters: http is
// declared before the store, the faults and the log, so by default it would be destroyed after
// them while handlers might still use them.
S3TestServer::~S3TestServer()
{
    {
        std::lock_guard lock(m_->stop_mutex);
        m_->stopping = true;
    }
    m_->stop_signal.notify_all();
    m_->http.reset();
}

void S3TestServer::Members::serve(const httplib::Request& http_request, httplib::Response& response,
                                  const httplib::ContentReader* reader)
{
    auto body = std::make_shared<std::string>();
    if (reader) {
        if (http_request.has_header("Content-Length"))
            body->reserve(std::stoull(http_request.get_header_value("Content-Length")));
        const bool whole = (*reader)([&](const char* data, std::size_t size) {
            body->append(data, size);
            return true;
        });
        // A client that went away mid-body sent no request: S3 stores nothing of it.
        if (!whole)
            return;
    }
    // Works from the head as it was received, because the signature covers the path and query in
    // the form the client sent.
    s3::S3Request request = parse_request(LoopbackHttpServer::current_head(), std::move(body));
    // Logged before any fault applies, so requests that are later dropped appear too, with status
    // 0.
    const int number = log_arrival(request);
    request.number = number;
    char id[24];
    // Yields "CVN" and 13 hex digits, 16 characters in all; request 26 ends in 1A after eleven
    // zeros.
    std::snprintf(id, sizeof id, "CVN%013X", static_cast<unsigned>(number));
    request.request_id = id;
    int status = 0;
    try {
        s3::FaultActions actions = faults.take({request.method, request.query, request.key});
        log_pauses(number, actions);
        // Hooks run before routing, so this same request already sees what they change in the
        // store.
        for (const auto& hook : actions.hooks)
            hook();
        if (actions.delay.count() > 0 && !pause(actions.delay))
            return;
        s3::S3Answer answer;
        // A failure wins over a drop, and a drop before handling wins over routing. An injected
        // failure is answered without looking at the signature.
        if (actions.failure) {
            answer = router.error_answer(
                s3::S3Error(actions.failure->status, actions.failure->code, actions.failure->message), request);
        } else if (actions.drop
                   && (*actions.drop == s3::DROP_UNHANDLED || (!is_write(request.method) && request.method != "GET"))) {
            // Reached by a cut request of any method, and by a plain drop of methods such as HEAD.
            // Nothing has been applied.
            LoopbackHttpServer::drop_current_connection();
            return;
        } else {
            try {
                // Checked against the real time, not the shifted clock, so clock_ahead alone never
                // makes a correctly signed request look too old.
                s3::verify_signature({request.method, request.raw_path, request.raw_query, request.headers},
                                     {options.key_id, options.secret, options.region}, Clock::now());
                s3::verify_payload_hash(request.headers, *request.body);
                if (actions.answer) {
                    answer = s3::S3Answer::xml(actions.answer->answer(request.raw_query));
                } else if (actions.error_in_200 && may_answer_error_in_200(request)) {
                    answer = s3::S3Answer::xml(s3::error_xml(actions.error_in_200->code, actions.error_in_200->message,
                                                             request.raw_path, request.request_id));
                } else {
                    answer = router.handle(request);
                }
            } catch (const s3::S3Error& error) {
                answer = router.error_answer(error, request);
            }
            // The request has been routed by now, so the client loses only the answer and cannot
            // tell whether its write took effect.
            if (actions.drop && is_write(request.method)) {
                LoopbackHttpServer::drop_current_connection();
                return;
            }
        }
        answer.headers.emplace_back("Date", s3::http_date(Clock::now() + options.clock_ahead));
        std::erase_if(answer.headers, [&](const auto& header) {
            return std::find(actions.stripped.begin(), actions.stripped.end(), s3::lower(header.first))
                != actions.stripped.end();
        });
        for (const std::string& element : actions.stripped_elements)
            answer = without_element(std::move(answer), element);
        send(request, answer, actions, response);
        // The content provider sends the body after this function returns, so a GET that breaks
        // mid-body still logs its status.
        status = answer.status;
    } catch (const std::exception& error) {
        // Exceptions that are not S3 errors, such as one thrown by a hook, end here. The empty
        // actions keep drops and stalls out of this answer.
        const s3::S3Answer answer =
            router.error_answer(s3::S3Error(500, "InternalError", error.what()), request);
        send(request, answer, {}, response);
        status = 500;
    }
    log_status(number, status);
}

void S3TestServer::Members::send(const s3::S3Request& request, const s3::S3Answer& answer,
                                 const s3::FaultActions& actions, httplib::Response& response)
{
    response.status = answer.status;
    response.set_header("x-amz-request-id", request.request_id);
    response.set_header("x-amz-id-2", "cvn-test/" + request.request_id);
    response.set_header("Server", "CvnS3Test");
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    // An empty body needs no provider, so drop and stall positions have no effect on it.
    if (answer.length == 0) {
        if (!answer.content_type.empty())
            response.set_header("Content-Type", answer.content_type);
        response.set_header("Content-Length", "0");
        return;
    }
    // For a body of 1000 bytes this is 1000 without a drop, 500 at half, 300 for after_bytes 300,
    // and 1000 for after_bytes 5000.
    const std::size_t drop_at = !actions.drop                  ? answer.length
                               : *actions.drop == s3::DROP_AT_HALF ? answer.length / 2
                                                                  : std::min(*actions.drop, answer.length);
    const std::size_t stall_at = actions.stall ? actions.stall->after_bytes : answer.length;
    const auto stall_for = actions.stall ? actions.stall->pause : std::chrono::milliseconds(0);
    // Shared because the provider is called repeatedly and may be copied; all calls must see that
    // the pause already happened.
    auto stalled = std::make_shared<bool>(false);
    // The provider holds its own reference to the body, which keeps the bytes alive after serve()
    // has returned.
    response.set_content_provider(
        answer.length, answer.content_type,
        [this, body = answer.body, base = answer.offset, drop_at, stall_at, stall_for, stalled](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Ends the chunk at the next drop or stall position. With 1,000,000 bytes and a drop
            // at 500,000, the chunks end at 262,144 and 500,000, and the third call returns false,
            // which makes httplib abandon the answer short of its announced length.
            std::size_t end = offset + std::min(length, SEND_CHUNK);
            if (offset < drop_at)
                end = std::min(end, drop_at);
            if (!*stalled && offset < stall_at)
                end = std::min(end, stall_at);
            // Tested before the stall, so a drop at or before the stall position wins and no pause
            // takes place.
            if (offset >= drop_at)
                return false;
            if (!*stalled && offset >= stall_at) {
                *stalled = true;
                if (!pause(stall_for))
                    return false;
            }
            // The offset counts from the start of the answer, and base shifts it into the body:
            // with base 100, offset 0 reads byte 100.
            return sink.write(body->data() + base + offset, end - offset);
        });
}

int S3TestServer::Members::log_arrival(const s3::S3Request& request)
{
    LoggedRequest entry;
    entry.method = request.method;
    entry.path = request.raw_path;
    entry.query = request.raw_query;
    entry.headers = request.headers;
    entry.body_size = request.body->size();
    entry.time = Clock::now();
    std::lock_guard lock(log_mutex);
    // Number and position are fixed under one lock, so request n sits at index n - 1. log_status()
    // and log_pauses() rely on that, which means entries must never be removed or reordered.
    entry.number = static_cast<int>(log.size()) + 1;
    log.push_back(std::move(entry));
    return log.back().number;
}

void S3TestServer::Members::log_status(int number, int status)
{
    std::lock_guard lock(log_mutex);
    log[static_cast<std::size_t>(number) - 1].status = status;
}

void S3TestServer::Members::log_pauses(int number, const s3::FaultActions& actions)
{
    std::lock_guard lock(log_mutex);
    LoggedRequest& entry = log[static_cast<std::size_t>(number) - 1];
    entry.delayed = actions.delay;
    entry.stalled = actions.stall ? actions.stall->pause : std::chrono::milliseconds(0);
}

bool S3TestServer::Members::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(stop_mutex);
    // wait_for() returns the predicate's value, true once the server is stopping, hence the
    // negation. The predicate also absorbs spurious wake-ups and ends the wait at once if the flag
    // is already set.
    return !stop_signal.wait_for(lock, duration, [this] { return stopping; });
}

std::string S3TestServer::endpoint() const
{
    return (m_->options.https ? "https://" : "http://") + host() + ":" + std::to_string(port());
}

std::string S3TestServer::host() const
{
    return m_->options.https ? "localhost" : "127.0.0.1";
}

int S3TestServer::port() const
{
    // Asked of the running server, because the port in the options may be 0.
    return m_->http->port();
}

const std::string& S3TestServer::key_id() const
{
    return m_->options.key_id;
}

const std::string& S3TestServer::secret() const
{
    return m_->options.secret;
}

const std::string& S3TestServer::region() const
{
    return m_->options.region;
}

std::string S3TestServer::ca_file() const
{
    return m_->certificates ? m_->certificates->ca_file() : std::string();
}

std::vector<LoggedRequest> S3TestServer::requests() const
{
    // Returns a copy made under the lock, so the caller can read it while further requests arrive.
    std::lock_guard lock(m_->log_mutex);
    return m_->log;
}

int S3TestServer::request_count() const
{
    std::lock_guard lock(m_->log_mutex);
    return static_cast<int>(m_->log.size());
}

}  // namespace cvn::test
