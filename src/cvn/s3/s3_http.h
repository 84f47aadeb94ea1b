// One HTTP request and its answer, and the transport that carries them: the only
// file that talks to libcurl. Bodies are read and answers written through small
// interfaces, so a request can be sent again after rewinding.
#pragma once

#include "cvn/s3/s3_signer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cvn::s3 {

class ReadOnlyFile;

// The body of a request. read() and rewind() run on the thread that sends it.
class RequestBody {
public:
    virtual ~RequestBody() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `max` bytes from the current position and advances; 0 at the end.
    // Throws (LocalFileError) when the source fails; the request is then abandoned.
    virtual std::size_t read(char* buffer, std::size_t max) = 0;
    virtual void rewind() = 0;
};

class BytesBody final : public RequestBody {
public:
    explicit BytesBody(std::string data) : data_(std::move(data)) {}
    std::uint64_t size() const override { return data_.size(); }
    std::size_t read(char* buffer, std::size_t max) override;
    void rewind() override { position_ = 0; }
    const std::string& data() const { return data_; }

private:
    std::string data_;
    std::size_t position_ = 0;
};

// A byte range of an open local file, read with pread so that several ranges of
// one file can be sent at once. The file must outlive the body.
class FileRangeBody final : public RequestBody {
public:
    FileRangeBody(const ReadOnlyFile& file, std::uint64_t offset, std::uint64_t length);
    std::uint64_t size() const override { return length_; }
    std::size_t read(char* buffer, std::size_t max) override;
    void rewind() override { position_ = 0; }

private:
    const ReadOnlyFile& file_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
};

// Receives the body of a successful (2xx) answer. Error answers go to HttpResponse::body.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    // Throws to abandon the request (a local write failed, more bytes than asked for).
    virtual void write(const char* data, std::size_t size) = 0;
    // Forgets what was written, before the request is sent again.
    virtual void reset() = 0;
};

struct HttpRequest {
    std::string operation{};  // the S3 operation, for error texts
    std::string method{};     // GET, HEAD, PUT, POST, DELETE
    std::string url{};
    Headers headers{};
    RequestBody* body = nullptr;
    ResponseSink* sink = nullptr;
    // Tested in every transfer callback; a set flag ends the request with TransferCancelled.
    const std::atomic<bool>* cancelled = nullptr;
    // Tested with `cancelled` and ends the request the same way: for a thread
    // that is asked to stop through Qt's interruption request.
    std::function<bool()> stop_requested;
    // Bytes of body sent, or received with a 2xx status, as they move; called on the sending thread.
    // May throw: the request is then abandoned and the exception rethrown by perform().
    std::function<void(std::uint64_t)> on_bytes;
    // Follows redirects to https addresses only (a redirect elsewhere fails the
    // request); off, redirects are answers like any other.
    bool follow_https_redirects = false;
    // For a request without a sink: keeps at most this many bytes of the body and
    // stops receiving once more arrive, answering with what it kept. 0 for the
    // transport's own limit, past which the request fails.
    std::size_t max_body_bytes = 0;
    // On a connection of its own: libcurl silently sends a request again when
    // a reused connection closes before any answer, and a write that must not
    // be applied twice has to see that loss itself.
    bool fresh_connection = false;
};

struct HttpResponse {
    int status = 0;
    Headers headers{};  // names lower-case, in arrival order
    std::string body{};  // the whole body when the request had no sink or the status is not 2xx

    // First value of a header, "" when absent.
    std::string header(std::string_view lower_case_name) const;
    bool has_header(std::string_view lower_case_name) const;
};

// host:port pinned to an address, as CURLOPT_RESOLVE takes it.
struct ResolveOverride {
    std::string host{};
    int port = 0;
    std::string address{};
};

struct TransportSettings {
    // PEM bundle to verify servers with; empty for the system trust store.
    std::string ca_file{};
    std::vector<ResolveOverride> resolve{};
    // Empty: no proxy at all, whatever the environment says. A proxy given here is
    // never used for loopback.
    std::string proxy{};
    std::chrono::milliseconds connect_timeout{60000};
    // A transfer fails when no byte moves for this long; there is no limit on the whole.
    std::chrono::seconds idle_timeout{60};
    int max_connections = 16;
};

// Thread-safe. Holds up to max_connections libcurl handles, each keeping its own
// connection alive between requests; a request waits while all are busy. Handles
// share one DNS and TLS session cache. Follows redirects only when a request asks.
class HttpTransport {
public:
    explicit HttpTransport(TransportSettings settings);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Sends the request (the body from its current position) and returns the answer,
    // whatever its status. Throws TransportError when no complete answer arrived,
    // TransferCancelled after a cancel, or what a body, sink or callback threw.
    HttpResponse perform(const HttpRequest& request);

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::s3
