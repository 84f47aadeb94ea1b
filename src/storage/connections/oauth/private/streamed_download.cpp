/*
 * Streams one answer body into a part file and commits it as the last step. stream_download sorts
 * the failures, while run_download builds the request and hands the transport a ChunkedFile as its
 * sink. The transport pushes bytes into write, which fills a chunk and flushes it at the running
 * offset; the same object keeps the time since the last byte for the stall test. After the
 * transfer the order is fixed: status, last chunk, announced length, commit.
 */
#include "storage/connections/oauth/private/streamed_download.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_files.h"
#include "storage/connections/connection_error.h"
#include "storage/connections/local_write_failure.h"

#include <QElapsedTimer>

#include <string>

namespace cvn {
namespace {

constexpr qint64 REPORT_INTERVAL_MS = 100;

[[noreturn]] void interrupted()
{
    throw ConnectionError(QString::fromLatin1(DOWNLOAD_INTERRUPTED));
}

// Gathers the body into chunks and writes each after the hook and the
// cancel test, reporting the first and then at most every REPORT_INTERVAL_MS.
class ChunkedFile final : public s3::ResponseSink {
public:
    ChunkedFile(s3::PartFile& file, const OperationContext& context, const DownloadTerms& terms,
                const DownloadHooks& hooks)
        : file_(file)
        , context_(context)
        , total_(terms.expected_size)
        , hooks_(hooks)
    {
        chunk_.reserve(DOWNLOAD_CHUNK_BYTES);
    }

    // A write of 300000 bytes into an empty chunk fills and flushes 262144 of them and keeps 37856
    // for the next call or for finish.
    void write(const char* data, std::size_t size) override
    {
        since_bytes_.start();
        while (size > 0) {
            const std::size_t taken = std::min(size, DOWNLOAD_CHUNK_BYTES - chunk_.size());
            chunk_.append(data, taken);
            data += taken;
            size -= taken;
            if (chunk_.size() == DOWNLOAD_CHUNK_BYTES)
                flush(false);
        }
    }

    void reset() override
    {
        chunk_.clear();
        written_ = 0;
    }

    // The last, shorter chunk, and the final report.
    void finish() { flush(true); }
    std::uint64_t written() const { return written_; }
    // Whether no byte came for longer than `limit`, counted from the request.
    bool idle_for(std::chrono::milliseconds limit) const { return since_bytes_.elapsed() > limit.count(); }
    // Must run before the transport's first poll: a QElapsedTimer that was not started has no
    // defined elapsed time.
    void start_watch() { since_bytes_.start(); }

private:
    void flush(bool last)
    {
        if (hooks_.before_chunk)
            hooks_.before_chunk();
        context_.throw_if_cancelled();
        // The report counts this chunk before it is written. written_ moves on only after write_at
        // returns, because it is also the chunk's offset in the file.
        const qint64 done = qint64(written_ + chunk_.size());
        // An invalid timer means that nothing was reported yet; `last` passes over the interval,
        // so the final count is not swallowed by it.
        if (last || !since_report_.isValid() || since_report_.elapsed() >= REPORT_INTERVAL_MS) {
            context_.report(done, total_);
            since_report_.start();
        }
        file_.write_at(written_, chunk_.data(), chunk_.size());
        written_ += chunk_.size();
        chunk_.clear();
    }

    s3::PartFile& file_;
    const OperationContext& context_;
    qint64 total_;
    const DownloadHooks& hooks_;
    std::string chunk_;
    std::uint64_t written_ = 0;
    QElapsedTimer since_report_;
    QElapsedTimer since_bytes_;
};

// A 404 alone carries ServiceFault::not_found, which lets a caller tell a missing file from the
// service's other failures.
void refuse_status(int status)
{
    if (status == 401 || status == 403)
        throw ConnectionError(QString::fromLatin1(DOWNLOAD_DENIED), QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
    throw ConnectionError(QString::fromLatin1(OAUTH_SERVICE_FAILED), QString::fromLatin1(STATUS_OFFLINE),
                          status == 404 ? ServiceFault::not_found : ServiceFault::other);
}

// The answer's announced length; none for a chunked body.
std::optional<std::uint64_t> announced_length(const s3::HttpResponse& response)
{
    if (!response.has_header("content-length"))
        return std::nullopt;
    // A length that stoull cannot read, or that is out of its range, ends the download as
    // interrupted rather than going on unchecked.
    try {
        return std::stoull(response.header("content-length"));
    } catch (const std::exception&) {
        interrupted();
    }
}

void run_download(s3::HttpTransport& transport, const DownloadRequest& request, const QString& local_file,
                  const OperationContext& context, const DownloadTerms& terms, const DownloadHooks& hooks)
{
    s3::PartFile file(local_file.toStdString(), terms.owner_only ? 0600 : 0666);
    ChunkedFile body(file, context, terms, hooks);
    s3::HttpRequest http;
    http.operation = "cloud download";
    http.method = request.method;
    http.url = request.url.toStdString();
    for (const auto& [name, value] : request.headers)
        http.headers.emplace_back(name.toStdString(), value.toStdString());
    // The request keeps only the addresses of this body and of the sink, so both have to live
    // until perform returns.
    s3::BytesBody empty{std::string()};
    if (http.method == "POST")
        http.body = &empty;
    http.sink = &body;
    http.cancelled = context.cancel_flag;
    // The transport's own speed check looks at seconds of average speed; a
    // stall is told here, at the transport's polls, by the time since a byte.
    bool stalled = false;
    http.stop_requested = [&] {
        if (context.cancelled && context.cancelled())
            return true;
        // A stall and a user's cancel both stop the transport through this function; the flag
        // tells them apart in the catch below. A cancel returns earlier and leaves it false.
        stalled = body.idle_for(hooks.idle_limit);
        return stalled;
    };

    s3::HttpResponse response;
    body.start_watch();
    try {
        response = transport.perform(http);
    } catch (const s3::TransportError&) {
        interrupted();
    } catch (const s3::TransferCancelled&) {
        if (stalled)
            interrupted();
        throw;
    }
    if (response.status < 200 || response.status >= 300)
        refuse_status(response.status);
    // Has to come before the length test: until the last chunk is flushed, a body of 300000 bytes
    // counts as 262144 written.
    body.finish();
    if (const auto length = announced_length(response); length && *length != body.written())
        interrupted();
    file.commit();
}

}  // namespace

void stream_download(s3::HttpTransport& transport, const DownloadRequest& request, const QString& local_file,
                     const OperationContext& context, const DownloadTerms& terms, const DownloadHooks& hooks)
{
    try {
        run_download(transport, request, local_file, context, terms, hooks);
    } catch (const s3::TransferCancelled&) {
        throw OperationCancelled();
    } catch (const s3::LocalFileError& error) {
        if (const auto message = local_write_failure_message(error.error_number()))
            throw ConnectionError(*message, QString::fromLatin1(STATUS_CONNECTED));
        interrupted();
    } catch (const ConnectionError&) {
        // This rethrow and the next stand before the catch of std::exception, so that a failure
        // already worded or a cancel is not turned into an interruption.
        throw;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        interrupted();
    }
}

}  // namespace cvn
