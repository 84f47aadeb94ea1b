#include "cvn/s3/s3_http.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_files.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>

namespace cvn::s3 {
namespace {

// Large buffers keep big transfers from being bound by callback overhead.
constexpr long RECEIVE_BUFFER_BYTES = 512 * 1024;
constexpr long SEND_BUFFER_BYTES = 1024 * 1024;
// Error answers, XML results and in-memory gets are small; a longer answer fails
// rather than filling memory (or being cut short unnoticed).
constexpr std::size_t MAX_KEPT_BODY_BYTES = 64 * 1024 * 1024;
// How long a request waits for its socket before it looks at its cancel again.
constexpr int CANCEL_POLL_MS = 100;
constexpr long MAX_REDIRECTS = 5;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensure_curl_global()
{
    static CurlGlobal global;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

struct SlistOwner {
    curl_slist* list = nullptr;
    ~SlistOwner() { curl_slist_free_all(list); }
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// What the callbacks of one request share. Every callback catches what it
// calls, stores it and tells libcurl to stop; perform() rethrows it.
struct Exchange {
    const HttpRequest& request;
    HttpResponse response;
    std::exception_ptr failure;
    bool cancelled = false;
    bool truncated = false;  // the body reached max_body_bytes and receiving stopped

    bool is_cancelled()
    {
        if ((request.cancelled && request.cancelled->load(std::memory_order_relaxed))
            || (request.stop_requested && request.stop_requested()))
            cancelled = true;
        return cancelled;
    }
    bool success_status() const { return response.status >= 200 && response.status < 300; }
};

size_t on_header(char* data, size_t size, size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    const std::string_view line(data, size * count);
    try {
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line (after "100 Continue" too) starts a new set of headers.
            exchange->response.headers.clear();
            const auto blank = line.find(' ');
            exchange->response.status = blank == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            exchange->response.headers.emplace_back(lower(trimmed(line.substr(0, colon))),
                                                    std::string(trimmed(line.substr(colon + 1))));
        }
    } catch (...) {
        exchange->failure = std::current_exception();
        return 0;
    }
    return size * count;
}

size_t on_write(char* data, size_t size, size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    const size_t length = size * count;
    if (exchange->is_cancelled())
        return 0;
    try {
        if (exchange->request.sink && exchange->success_status()) {
            exchange->request.sink->write(data, length);
        } else {
            std::string& body = exchange->response.body;
            const std::size_t cap = exchange->request.max_body_bytes;
            if (cap && body.size() + length > cap) {
                body.append(data, cap - body.size());
                exchange->truncated = true;
                return 0;
            }
            if (body.size() + length > MAX_KEPT_BODY_BYTES)
                throw S3Error(QStringLiteral("The answer is too large to hold in memory; download it to a file."));
            body.append(data, length);
        }
        // Only the object's own bytes count as progress, never an error document.
        if (exchange->request.on_bytes && exchange->success_status())
            exchange->request.on_bytes(length);
    } catch (...) {
        exchange->failure = std::current_exception();
        return 0;
    }
    return length;
}

size_t on_read(char* buffer, size_t size, size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    if (exchange->is_cancelled())
        return CURL_READFUNC_ABORT;
    try {
        const size_t got = exchange->request.body->read(buffer, size * count);
        if (got && exchange->request.on_bytes)
            exchange->request.on_bytes(got);
        return got;
    } catch (...) {
        exchange->failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int on_progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Called at least once a second, so a cancel is seen while a transfer stalls.
    return static_cast<Exchange*>(context)->is_cancelled() ? 1 : 0;
}

// Runs the request on its handle's own multi handle, which keeps the handle's
// connections between requests. curl_easy_perform would wait up to a second
// for a silent server before a progress call could see a cancel; this loop
// wakes every CANCEL_POLL_MS.
CURLcode run_watching_cancel(CURL* easy, CURLM* multi, Exchange& exchange)
{
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (!running)
            break;
        if (exchange.is_cancelled()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, CANCEL_POLL_MS, nullptr) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            code = message->data.result;
    }
    // A request stopped half-way closes its connection here.
    curl_multi_remove_handle(multi, easy);
    return code;
}

TransportErrorKind kind_of(CURLcode code, CURL* handle)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return TransportErrorKind::dns;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return TransportErrorKind::proxy;
    case CURLE_COULDNT_CONNECT:
        return TransportErrorKind::connect;
    case CURLE_OPERATION_TIMEDOUT: {
        // Before the request went out the time-out was the connect limit; after it, the idle limit.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        return pretransfer > 0 ? TransportErrorKind::read_timeout : TransportErrorKind::connect_timeout;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return TransportErrorKind::tls;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return TransportErrorKind::closed;
    default:
        return TransportErrorKind::other;
    }
}

void set_method(CURL* handle, const HttpRequest& request)
{
    const auto body_size = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, body_size);
    } else if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

}  // namespace

std::size_t BytesBody::read(char* buffer, std::size_t max)
{
    const std::size_t count = std::min(max, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return count;
}

FileRangeBody::FileRangeBody(const ReadOnlyFile& file, std::uint64_t offset, std::uint64_t length)
    : file_(file)
    , offset_(offset)
    , length_(length)
{
}

std::size_t FileRangeBody::read(char* buffer, std::size_t max)
{
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(max, length_ - position_));
    if (wanted == 0)
        return 0;
    const std::size_t got = file_.read_at(offset_ + position_, buffer, wanted);
    if (got == 0)
        throw LocalFileError(file_.path(), EIO);  // the file shrank under us
    position_ += got;
    return got;
}

std::string HttpResponse::header(std::string_view lower_case_name) const
{
    for (const auto& [name, value] : headers) {
        if (name == lower_case_name)
            return value;
    }
    return {};
}

bool HttpResponse::has_header(std::string_view lower_case_name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first == lower_case_name; });
}

struct HttpTransport::Members {
    TransportSettings settings;
    CURLSH* share = nullptr;
    std::mutex share_locks[CURL_LOCK_DATA_LAST];

    std::mutex pool_mutex;
    std::condition_variable pool_changed;
    // A request's handle and the multi handle that runs it and keeps its connections.
    struct Handle {
        CURL* easy = nullptr;
        CURLM* multi = nullptr;
    };
    std::vector<Handle> idle;  // most recently used last, so warm connections go first
    int created = 0;

    // Waits for a free handle; a cancel ends the wait as it ends a transfer.
    Handle acquire(Exchange& exchange)
    {
        std::unique_lock lock(pool_mutex);
        while (!pool_changed.wait_for(lock, std::chrono::milliseconds(CANCEL_POLL_MS),
                                      [&] { return !idle.empty() || created < settings.max_connections; })) {
            if (exchange.is_cancelled())
                throw TransferCancelled();
        }
        if (!idle.empty()) {
            const Handle handle = idle.back();
            idle.pop_back();
            return handle;
        }
        ++created;
        lock.unlock();
        const Handle handle{curl_easy_init(), curl_multi_init()};
        if (!handle.easy || !handle.multi) {
            clean_up(handle);
            lock.lock();
            --created;
            pool_changed.notify_one();
            throw TransportError("connection setup", TransportErrorKind::other, "out of memory");
        }
        return handle;
    }

    static void clean_up(const Handle& handle)
    {
        if (handle.easy)
            curl_easy_cleanup(handle.easy);
        if (handle.multi)
            curl_multi_cleanup(handle.multi);
    }

    void release(const Handle& handle)
    {
        {
            std::lock_guard lock(pool_mutex);
            idle.push_back(handle);
        }
        pool_changed.notify_one();
    }

    void configure(CURL* handle, const HttpRequest& request, Exchange& exchange, char* error_text,
                   SlistOwner& headers, SlistOwner& resolve) const
    {
        curl_easy_setopt(handle, CURLOPT_SHARE, share);
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        // Object keys may hold "." and ".." steps; curl would drop them and
        // send another key than the one signed and listed.
        curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_https_redirects ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, request.fresh_connection ? 1L : 0L);
        if (request.follow_https_redirects) {
            curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
            curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        }
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
        curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, SEND_BUFFER_BYTES);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "Corvane");

        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.idle_timeout.count()));

        // Proxies come only from the settings, never from http_proxy and friends,
        // and never carry loopback traffic.
        curl_easy_setopt(handle, CURLOPT_PROXY, settings.proxy.c_str());
        if (!settings.proxy.empty())
            curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.ca_file.empty())
            curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
        for (const ResolveOverride& entry : settings.resolve)
            resolve.add(entry.host + ":" + std::to_string(entry.port) + ":" + entry.address);
        if (resolve.list)
            curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.list);

        set_method(handle, request);
        bool has_content_type = false;
        for (const auto& [name, value] : request.headers) {
            headers.add(name + ": " + value);
            has_content_type = has_content_type || lower(name) == "content-type";
        }
        // No 100-continue round trip, and no form content type that the service would
        // store as the object's type.
        headers.add("Expect:");
        if (!has_content_type)
            headers.add("Content-Type:");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);

        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
        if (request.body) {
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, on_read);
            curl_easy_setopt(handle, CURLOPT_READDATA, &exchange);
        }
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    }
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* context)
{
    static_cast<std::mutex*>(context)[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* context)
{
    static_cast<std::mutex*>(context)[data].unlock();
}

}  // namespace

HttpTransport::HttpTransport(TransportSettings settings)
    : m_(std::make_unique<Members>())
{
    ensure_curl_global();
    m_->settings = std::move(settings);
    m_->settings.max_connections = std::max(1, m_->settings.max_connections);
    m_->share = curl_share_init();
    curl_share_setopt(m_->share, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(m_->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(m_->share, CURLSHOPT_USERDATA, m_->share_locks);
    // Connections stay with their handle: sharing the connection cache across
    // threads has been a source of crashes in libcurl, and the pool already reuses them.
    curl_share_setopt(m_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpTransport::~HttpTransport()
{
    for (const Members::Handle& handle : m_->idle)
        Members::clean_up(handle);
    curl_share_cleanup(m_->share);
}

HttpResponse HttpTransport::perform(const HttpRequest& request)
{
    Exchange exchange{request, {}, nullptr, false};
    if (exchange.is_cancelled())
        throw TransferCancelled();

    const Members::Handle pooled = m_->acquire(exchange);
    struct Return {
        Members& members;
        Members::Handle handle;
        ~Return() { members.release(handle); }
    } give_back{*m_, pooled};
    CURL* handle = pooled.easy;

    curl_easy_reset(handle);
    char error_text[CURL_ERROR_SIZE] = {};
    SlistOwner headers;
    SlistOwner resolve;
    m_->configure(handle, request, exchange, error_text, headers, resolve);
    const CURLcode code = run_watching_cancel(handle, pooled.multi, exchange);
    // Detach the options that point into this call's stack before the handle goes back.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_RESOLVE, nullptr);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);

    if (exchange.failure)
        std::rethrow_exception(exchange.failure);
    if (exchange.cancelled)
        throw TransferCancelled();
    // Stopping at the cap is how a cut answer ends, not a failure.
    if (code != CURLE_OK && !(exchange.truncated && code == CURLE_WRITE_ERROR)) {
        const std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
        throw TransportError(request.operation, kind_of(code, handle), detail);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    return std::move(exchange.response);
}

}  // namespace cvn::s3
