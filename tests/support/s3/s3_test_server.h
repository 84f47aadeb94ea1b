// An S3 server of our own on loopback, in-process, for the cloud client tests.
//
// Path-style routing (<endpoint>/<bucket>/<key>), every request SigV4-checked
// against the configured key id and secret, objects kept in memory. It adds what
// a third-party test server lacks: conditional writes, object versions, a bucket
// that behaves like Backblaze B2, unfinished multipart uploads to inspect, a
// request log and injected faults.
//
// Thread-safe: requests are served on a thread pool while the test thread seeds,
// inspects and arms faults. Hooks run on a server thread, without any server lock
// held, so they may call every member function.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::test {

enum class BucketMode {
    unversioned,
    versioned,  // version ids, delete markers, versionId on GET/HEAD/DELETE
    // always versioned; answers 501 NotImplemented to any request carrying
    // If-None-Match, and to If-Match on PutObject, DeleteObject and completion
    b2_like,
    // unversioned; like Cloudflare R2, ignores If-None-Match on CopyObject and
    // honours cf-copy-destination-if-none-match "*" instead
    r2_like,
};

inline bool is_versioned(BucketMode mode)
{
    return mode == BucketMode::versioned || mode == BucketMode::b2_like;
}

struct S3TestServerOptions {
    bool https = false;  // TLS with a test CA made for this server; see ca_file()
    int port = 0;        // 0: a free port
    std::string key_id = "CVNTESTKEYID";
    std::string secret = "cvn-test-secret/key+1";
    std::string region = "us-east-1";
    // Every part of a multipart upload but the last must be at least this long (EntityTooSmall).
    std::size_t min_part_size = std::size_t(5) * 1024 * 1024;
    // Larger sources are refused by CopyObject (InvalidRequest), as S3 refuses over 5 GiB;
    // UploadPartCopy takes them.
    std::size_t max_copy_size = std::size_t(5) * 1024 * 1024 * 1024;
    // How far the clock the server shows (Date headers, the uploads' Initiated)
    // runs ahead of the machine's, as a service whose clock is set wrong.
    std::chrono::milliseconds clock_ahead{0};
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct LoggedRequest {
    int number = 0;      // 1 for the first request the server received
    std::string method;  // "GET", "HEAD", "PUT", "POST", "DELETE"
    std::string path;    // as sent (still percent-encoded), without the query
    std::string query;   // as sent, without the "?"
    HeaderList headers;  // names lower-case, sorted by name
    std::size_t body_size = 0;
    std::chrono::system_clock::time_point time;  // arrival
    int status = 0;      // the status answered (also for a GET dropped mid-body); 0 when dropped unanswered
    // The pauses that armed faults put into this request's answer: before it
    // (delay) and inside its body (stall_body).
    std::chrono::milliseconds delayed{0};
    std::chrono::milliseconds stalled{0};

    // First value of a header (name in any case), "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    // True when the query has this parameter, with or without a value ("uploads", "partNumber").
    bool has_query_param(std::string_view name) const;
};

// One version of an object (or a delete marker), as stored.
struct StoredObject {
    std::string key;
    std::string version_id;  // "null" in an unversioned bucket
    bool delete_marker = false;
    bool is_latest = false;
    std::string data;
    std::string etag;  // quoted: "\"<md5 hex>\"", or "\"<hex>-<parts>\"" for multipart
    std::map<std::string, std::string> metadata;  // x-amz-meta-* names, lower-case, without the prefix
    // Content-Type, Content-Encoding, Content-Disposition, Cache-Control, Content-Language,
    // Expires and the x-amz-server-side-encryption* headers, by lower-case name.
    std::map<std::string, std::string> headers;
    HeaderList tags;  // in the order given
    std::chrono::system_clock::time_point last_modified;
};

struct UnfinishedUpload {
    std::string bucket;
    std::string key;
    std::string upload_id;
    std::vector<int> part_numbers;  // ascending
};

// Which requests a fault hits: counting only the requests that match the filters,
// from the moment the fault is armed, the nth one and the (count - 1) after it.
// Designated initializers read well: {.nth = 2, .method = "GET"}.
struct RequestSelector {
    int nth = 1;
    int count = 1;
    std::string method = {};       // "" for any
    std::string query_param = {};  // "" for any; else the query must have it ("partNumber", "uploadId", "delete")
    std::string key = {};          // "" for any; else the object key (decoded) must equal it
};

class S3TestServer {
public:
    // Listens on 127.0.0.1 on a free port. Throws std::runtime_error when it cannot.
    explicit S3TestServer(S3TestServerOptions options = {});
    ~S3TestServer();
    S3TestServer(const S3TestServer&) = delete;
    S3TestServer& operator=(const S3TestServer&) = delete;

    // "http://127.0.0.1:<port>", or "https://localhost:<port>" with TLS (the certificate
    // names both "localhost" and 127.0.0.1).
    std::string endpoint() const;
    std::string host() const;
    int port() const;
    const std::string& key_id() const;
    const std::string& secret() const;
    const std::string& region() const;
    // PEM file of the CA that signed the server certificate; "" without TLS.
    std::string ca_file() const;

    // Storage, for seeding and inspecting. Bucket names follow S3's rules.
    void create_bucket(const std::string& bucket, BucketMode mode = BucketMode::unversioned);
    // As PutBucketVersioning "Enabled": an unversioned bucket keeps versions from now on.
    void enable_versioning(const std::string& bucket);
    // Stores a new version as an unconditional PutObject would, and returns it.
    StoredObject put_object(const std::string& bucket, const std::string& key, std::string data,
                            std::map<std::string, std::string> metadata = {});
    // As an unconditional DeleteObject: removes the object, or adds a delete marker when versioned.
    void delete_object(const std::string& bucket, const std::string& key);
    // The current version, absent when there is none or the latest is a delete marker.
    std::optional<StoredObject> object(const std::string& bucket, const std::string& key) const;
    // Every version and delete marker of a key, newest first.
    std::vector<StoredObject> versions(const std::string& bucket, const std::string& key) const;
    // Keys with a current (not deleted) version, sorted.
    std::vector<std::string> keys(const std::string& bucket) const;
    std::vector<UnfinishedUpload> unfinished_uploads() const;
    // Largest number of entries in one listing page (ListObjectsV2, ListObjectVersions,
    // ?uploads), below any max-keys the client asks for. Default 1000.
    void set_page_size(int entries);

    // The request log, in arrival order.
    std::vector<LoggedRequest> requests() const;
    int request_count() const;

    // Faults. Each applies to the requests its selector picks; all of them together
    // may hit one request, in the order: before-hook, delay, then fail or drop or answer.
    // Answers the status with an S3 error body of this code and message.
    void fail(const RequestSelector& which, int status, std::string code,
              std::string message = "Injected failure.");
    // Waits this long before handling the request.
    void delay(const RequestSelector& which, std::chrono::milliseconds pause);
    // GET: sends the headers and the first `after_bytes` of the body (half of
    // it when not given), then closes the connection.
    // Writes (PUT, POST, DELETE): applies the request, then closes without an answer.
    // Other requests: closes without an answer.
    void drop_connection(const RequestSelector& which, std::optional<std::size_t> after_bytes = std::nullopt);
    // Closes the connection before the request is handled, as one that broke
    // while the request was still being sent: nothing applied, no answer.
    void cut_request(const RequestSelector& which);
    // GET: sends the first `after_bytes` of the body, pauses, then the rest.
    void stall_body(const RequestSelector& which, std::size_t after_bytes,
                    std::chrono::milliseconds pause);
    // Answers 200 with this XML body, made from the request's raw query, in
    // place of what the request would answer; changes nothing.
    void answer_with(const RequestSelector& which, std::function<std::string(const std::string& query)> body);
    // CopyObject, UploadPartCopy, CompleteMultipartUpload: answers 200 with an <Error>
    // body and changes nothing.
    void answer_error_in_200(const RequestSelector& which, std::string code = "InternalError",
                             std::string message = "We encountered an internal error. Please try again.");
    // Answers as usual but without this header (any case), as a service that omits it.
    void strip_header(const RequestSelector& which, const std::string& name);
    // Answers as usual but without every <name>…</name> of the XML body, as a
    // service that omits a field; the request is applied as usual.
    void strip_element(const RequestSelector& which, const std::string& name);
    // Runs the hook before the request is handled (to change an object between two requests).
    void before(const RequestSelector& which, std::function<void()> hook);
    // DeleteObjects lists this key as an <Error> with the code and message and keeps it.
    void fail_delete_key(const std::string& bucket, const std::string& key, std::string code,
                         std::string message = "Injected failure.");
    void clear_faults();

private:
    struct Members;
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::test
