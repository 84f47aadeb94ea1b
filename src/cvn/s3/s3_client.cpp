/*
 * Builds an S3 client from its settings and sends every call through one signing and retrying
 * loop. The constructor turns the endpoint into the host header, URL prefix and base path that
 * execute() puts before each object path. Each try rewinds the body, resets the sink, signs with
 * the current time and goes to the pooled transport; the outcome is returned, thrown, or kept as
 * the last failure while the budget lasts. Writes marked conditional leave the loop with
 * AnswerLost once the service may have acted on them, so that their caller can look at the object
 * before sending again.
 */
#include "cvn/s3/s3_client.h"

#include "cvn/errors.h"
#include "cvn/s3/private/s3_client_members.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_xml.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <array>
#include <thread>

namespace cvn::s3 {
namespace {

// Doubled for each further retry by full_jitter_delay().
constexpr std::chrono::milliseconds RETRY_DELAY_BASE{500};
// Back-off sleeps in slices so that a cancel is seen within this long.
constexpr std::chrono::milliseconds CANCEL_POLL{50};

// Other statuses, 501 among them, end the call at once unless the error code in the body is
// retryable.
bool is_retryable_status(int status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// Checked beside the status because a throttle or timeout can come with a status that is otherwise
// final: a 400 carrying RequestTimeout is sent again, a 400 carrying anything not listed here is
// thrown.
bool is_retryable_code(const std::string& code)
{
    static const std::array<std::string_view, 18> codes = {
        "RequestTimeout", "RequestTimeoutException", "PriorRequestNotComplete", "Throttling",
        "ThrottlingException", "ThrottledException", "RequestThrottledException", "TooManyRequestsException",
        "ProvisionedThroughputExceededException", "TransactionInProgressException", "RequestLimitExceeded",
        "BandwidthLimitExceeded", "LimitExceededException", "RequestThrottled", "SlowDown",
        "EC2ThrottledException", "InternalError", "ServiceUnavailable"};
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A failure before the request went out: the service cannot have acted on it.
bool may_have_reached_service(TransportErrorKind kind)
{
    switch (kind) {
    case TransportErrorKind::dns:
    case TransportErrorKind::connect:
    case TransportErrorKind::connect_timeout:
    case TransportErrorKind::proxy:
    case TransportErrorKind::tls:
        return false;
    // A kind not listed counts as having reached the service. That is the careful side: a
    // conditional write is then checked against the object instead of being blindly repeated.
    default:
        return true;
    }
}

// Stands in when the answer has no usable error body, as with HEAD, whose answers carry none. A
// status outside the list keeps its number, so 500 becomes "HTTP500".
std::string default_code(int status)
{
    switch (status) {
    case 304: return "NotModified";
    case 400: return "BadRequest";
    case 403: return "AccessDenied";
    case 404: return "NotFound";
    case 412: return "PreconditionFailed";
    case 416: return "InvalidRange";
    default: return "HTTP" + std::to_string(status);
    }
}

// Counts what was read of a body, and hashes it for conditional writes, so a
// lost answer can be matched against the object that the service holds.
class TrackedBody final : public RequestBody {
public:
    // The inner body is borrowed and must outlive this wrapper. Without `hash`, md5_hex() says
    // nothing about the content.
    TrackedBody(RequestBody& inner, bool hash) : inner_(inner), hash_(hash) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::size_t read(char* buffer, std::size_t max) override
    {
        const std::size_t got = inner_.read(buffer, max);
        if (hash_)
            md5_.addData(QByteArrayView(buffer, static_cast<qsizetype>(got)));
        sent_ += got;
        return got;
    }
    // Count and hash start over with the inner body; otherwise a second try would add to the first
    // one's bytes, and neither fully_sent() nor md5_hex() would describe what that try sent.
    void rewind() override
    {
        inner_.rewind();
        md5_.reset();
        sent_ = 0;
    }
    // Compares the bytes handed to the transport with the full size, so an empty body counts as
    // sent from the start.
    bool fully_sent() const { return sent_ == inner_.size(); }
    std::string md5_hex() const { return md5_.result().toHex().toStdString(); }

private:
    RequestBody& inner_;
    bool hash_;
    QCryptographicHash md5_{QCryptographicHash::Md5};
    std::uint64_t sent_ = 0;
};

void pause_before_retry(const S3ClientSettings& settings, int retry, const CallOptions& options)
{
    // `retry` is 1 for the first retry. A delay of 120 ms is slept as 50, 50 and 20 ms, with the
    // cancel checked before each slice; a delay of zero returns at once.
    auto remaining = settings.retry_delay ? settings.retry_delay(retry) : full_jitter_delay(retry);
    while (remaining.count() > 0) {
        if (is_cancelled(options))
            throw TransferCancelled();
        const auto slice = std::min(remaining, CANCEL_POLL);
        std::this_thread::sleep_for(slice);
        remaining -= slice;
    }
}

std::string payload_hash_of(const RequestBody* body)
{
    if (!body)
        return std::string(EMPTY_PAYLOAD_SHA256);
    // Only a body held in memory is hashed for the signature. Others, such as streamed ones, are
    // signed as unsigned payload, since hashing them would mean reading them through once before
    // sending.
    if (const auto* bytes = dynamic_cast<const BytesBody*>(body))
        return sha256_hex(bytes->data());
    return std::string(UNSIGNED_PAYLOAD);
}

}  // namespace

bool is_cancelled(const CallOptions& options)
{
    // The flag is tested first, so the callback is not called once it is set. The callback may do
    // work of its own: TransferRunner also reports progress from it, and so keeps reporting during
    // back-off.
    return (options.cancelled && options.cancelled->load(std::memory_order_relaxed))
        || (options.stop_requested && options.stop_requested());
}

std::chrono::milliseconds full_jitter_delay(int retry)
{
    // Retry 1 draws from 0 to 500 ms and retry 3 from 0 to 2000 ms; retry 7 would reach 32000 ms
    // and is held to the 20000 ms cap. The clamp keeps the shift within range for any `retry`,
    // zero and negative included.
    const int doublings = std::clamp(retry - 1, 0, 16);
    const auto ceiling = std::min<std::int64_t>(RETRY_DELAY_CAP.count(), RETRY_DELAY_BASE.count() << doublings);
    // bounded() excludes its upper limit, so the added 1 lets the ceiling itself be drawn.
    return std::chrono::milliseconds(QRandomGenerator::global()->bounded(static_cast<qint64>(ceiling) + 1));
}

S3ClientSettings S3ClientSettings::built_in_account(std::string endpoint, std::string key_id, std::string secret)
{
    // Attempts, time limits, pool size and region keep the defaults of the struct, so changing
    // those defaults changes this account.
    S3ClientSettings settings;
    settings.endpoint = std::move(endpoint);
    settings.key_id = std::move(key_id);
    settings.secret = std::move(secret);
    return settings;
}

S3ClientSettings S3ClientSettings::named_connection(std::string endpoint, std::string region, std::string key_id,
                                                    std::string secret, std::string session_token)
{
    S3ClientSettings settings;
    settings.endpoint = std::move(endpoint);
    // An empty region leaves the default in place, as the signature needs some region.
    if (!region.empty())
        settings.region = std::move(region);
    settings.key_id = std::move(key_id);
    settings.secret = std::move(secret);
    settings.session_token = std::move(session_token);
    settings.attempts = NAMED_CONNECTION_ATTEMPTS;
    settings.connect_timeout = std::chrono::seconds(10);
    settings.idle_timeout = std::chrono::seconds(30);
    settings.pool_size = 8;
    return settings;
}

std::shared_ptr<S3Client> S3Client::create(S3ClientSettings settings)
{
    // The constructor must be public for make_shared, but the private Key keeps outside code from
    // calling it.
    return std::make_shared<S3Client>(Key(), std::move(settings));
}

S3Client::S3Client(Key, S3ClientSettings settings)
    : m_(std::make_unique<Members>())
{
    // Credentials, a query or a fragment in the address are refused, because only scheme, host,
    // port and path are carried into requests.
    const QUrl url(QString::fromStdString(settings.endpoint), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw ValueError(QStringLiteral("The S3 endpoint must be an http or https address."));
    const int default_port = scheme == u"https" ? 443 : 80;
    const int port = url.port(default_port);
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets; the URL and the host header need them back.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    m_->host_header = (port == default_port ? host : host + u':' + QString::number(port)).toStdString();
    m_->scheme_host = scheme.toStdString() + "://" + m_->host_header;
    std::string base = url.path(QUrl::FullyEncoded).toStdString();
    // Trailing slashes go because the object path is appended directly; a lone "/" becomes empty.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    m_->base_path = base;
    // Kept for service_error() and execute(), which redact these values from what the service
    // sends back before it enters an exception.
    m_->secrets = {settings.secret, settings.session_token};

    TransportSettings transport;
    transport.ca_file = settings.ca_file.empty() ? qEnvironmentVariable("AWS_CA_BUNDLE").toStdString()
                                                 : settings.ca_file;
    transport.resolve = settings.resolve;
    transport.proxy = settings.proxy;
    transport.connect_timeout = settings.connect_timeout;
    transport.idle_timeout = settings.idle_timeout;
    transport.max_connections = settings.pool_size;
    m_->transport = std::make_unique<HttpTransport>(std::move(transport));
    // Moved last, since the lines above still read from `settings`.
    m_->settings = std::move(settings);
}

// Defined here, where Members is a complete type, as the unique_ptr needs to delete it.
S3Client::~S3Client() = default;

const S3ClientSettings& S3Client::settings() const
{
    return m_->settings;
}

ServiceError S3Client::Members::service_error(const std::string& operation, const HttpResponse& response) const
{
    std::optional<ErrorBody> body;
    try {
        body = parse_error(response.body);
    } catch (const ServiceError&) {
        // Not XML (a proxy's page, a cut answer): the status alone tells.
    }
    std::string code = body && !body->code.empty() ? body->code : default_code(response.status);
    std::string request_id = body && !body->request_id.empty() ? body->request_id
                                                                : response.header("x-amz-request-id");
    return ServiceError(operation, response.status, redact(code, secrets),
                        redact(body ? body->message : std::string(), secrets), redact(request_id, secrets));
}

HttpResponse S3Client::Members::execute(S3Call& call, const CallOptions& options) const
{
    RetryBudget budget(settings.attempts);
    return execute(call, options, budget);
}

// The budget may be shared by several calls, as create_multipart_upload() does. It must have a try
// left on entry, because the final rethrow needs a failure recorded by at least one try.
HttpResponse S3Client::Members::execute(S3Call& call, const CallOptions& options, RetryBudget& budget) const
{
    const std::string payload_hash = payload_hash_of(call.body);
    std::optional<TrackedBody> tracked;
    if (call.body)
        tracked.emplace(*call.body, call.conditional);
    const std::string path = base_path + object_path(call.bucket, call.key);
    const std::string query = canonical_query(call.query);
    std::exception_ptr last_failure;

    while (!budget.exhausted()) {
        if (is_cancelled(options))
            throw TransferCancelled();
        // Tests the budget, not this loop's own count, so a call that continues a used budget also
        // waits first and tells on_retry.
        if (budget.used() > 0) {
            pause_before_retry(settings, budget.used(), options);
            if (options.on_retry)
                options.on_retry();
        }
        budget.take();
        if (tracked)
            tracked->rewind();
        if (call.sink)
            call.sink->reset();

        // Taken anew for each try: a signature is valid only near its time, and AnswerLost reports
        // when this very try began.
        const auto sent_at = std::chrono::system_clock::now();
        const SigningTime time = signing_time(sent_at);
        SigningRequest signing{call.method, path, call.query, call.headers, payload_hash};
        signing.headers.emplace_back("host", host_header);
        signing.headers.emplace_back("x-amz-date", time.amz_date);
        signing.headers.emplace_back("x-amz-content-sha256", payload_hash);
        if (!settings.session_token.empty())
            signing.headers.emplace_back("x-amz-security-token", settings.session_token);

        HttpRequest request;
        request.operation = call.operation;
        request.method = call.method;
        request.url = scheme_host + path + (query.empty() ? std::string() : "?" + query);
        // The signed headers are the ones sent. Authorization is added afterwards, as it cannot
        // cover itself.
        request.headers = signing.headers;
        request.headers.emplace_back(
            "Authorization",
            authorization_header(signing, {settings.key_id, settings.secret, settings.session_token}, settings.region,
                                 time));
        request.body = tracked ? &*tracked : nullptr;
        request.sink = call.sink;
        request.cancelled = options.cancelled;
        request.stop_requested = options.stop_requested;
        request.on_bytes = options.on_bytes;
        // An idle pooled connection that the server has closed can fail after the bytes went out,
        // which for these calls means an outcome that has to be looked up.
        request.fresh_connection = call.conditional;

        bool may_have_applied = false;
        try {
            HttpResponse response = transport->perform(request);
            if (response.status >= 200 && response.status < 300) {
                std::optional<ErrorBody> error;
                if (call.error_in_200)
                    error = parse_error(response.body);
                if (!error)
                    return response;
                // A 200 that carries an <Error> failed; the service asks to send it again.
                last_failure = std::make_exception_ptr(
                    ServiceError(call.operation, response.status, redact(error->code, secrets),
                                 redact(error->message, secrets), redact(error->request_id, secrets)));
            } else {
                ServiceError error = service_error(call.operation, response);
                if (!is_retryable_status(error.http_status()) && !is_retryable_code(error.code()))
                    throw error;
                last_failure = std::make_exception_ptr(error);
            }
            // Even an error answer such as a 500 does not prove that the write was not applied.
            may_have_applied = true;
        } catch (const TransportError& error) {
            if (!error.is_retryable())
                throw;
            last_failure = std::current_exception();
            may_have_applied = may_have_reached_service(error.kind());
        }
        // A body cut short cannot have been stored, so the loop just sends it again: 4 of 10 MB
        // read means another try, all 10 MB means AnswerLost. A call without a body counts as
        // fully sent. This holds for the last try too, whose failure then travels in `cause`.
        if (call.conditional && may_have_applied && (!tracked || tracked->fully_sent())) {
            AnswerLost lost;
            lost.cause = last_failure;
            lost.sent_md5_hex = tracked ? tracked->md5_hex() : std::string();
            lost.sent = sent_at;
            throw lost;
        }
    }
    std::rethrow_exception(last_failure);
}

std::string md5_base64(std::string_view data)
{
    // Encodes the 16 raw digest bytes, not their hex form, giving 24 characters.
    return QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())),
                                    QCryptographicHash::Md5)
        .toBase64()
        .toStdString();
}

}  // namespace cvn::s3
