// A small S3 client: SigV4, path-style addressing, one typed call per operation,
// retries with full-jitter back-off, pooled connections. One client serves many
// threads; it is handed out as a shared pointer so that no thread can free it
// under another.
#pragma once

#include "cvn/s3/s3_http.h"
#include "cvn/s3/s3_operations.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cvn::s3 {

class LostCreates;

inline constexpr int BUILT_IN_ATTEMPTS = 5;
inline constexpr int NAMED_CONNECTION_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds RETRY_DELAY_CAP{20000};

// Full jitter: a uniform delay between 0 and min(cap, base * 2^(retry - 1)).
std::chrono::milliseconds full_jitter_delay(int retry);

// Everything a client is built from; the client keeps a const copy. Carries a
// secret: never print it.
struct S3ClientSettings {
    std::string endpoint{};  // "https://host[:port][/base]"
    std::string region = "us-east-1";
    std::string key_id{};
    std::string secret{};
    std::string session_token{};
    // Trust for HTTPS: this PEM bundle; when empty, AWS_CA_BUNDLE (read when the
    // client is built) or else the system trust store.
    std::string ca_file{};
    std::vector<ResolveOverride> resolve{};
    // No proxy unless one is given here (never for loopback).
    std::string proxy{};
    int attempts = BUILT_IN_ATTEMPTS;  // tries of one request, the first included
    std::chrono::milliseconds connect_timeout{60000};
    std::chrono::seconds idle_timeout{60};  // no byte for this long ends a transfer
    int pool_size = 16;  // connections kept and used at once
    // The pause before retry n (1 for the first retry); full_jitter_delay when empty.
    std::function<std::chrono::milliseconds(int retry)> retry_delay;

    // The built-in account: 5 attempts, 60 s connect and idle limits, 16 connections.
    static S3ClientSettings built_in_account(std::string endpoint, std::string key_id, std::string secret);
    // A named connection: 3 attempts, 10 s connect limit, 30 s idle limit.
    static S3ClientSettings named_connection(std::string endpoint, std::string region, std::string key_id,
                                             std::string secret, std::string session_token = {});
};

// Per call: cancellation and byte counts for the managed transfers.
struct CallOptions {
    // A set flag stops the request at its next chunk and stops every retry.
    const std::atomic<bool>* cancelled = nullptr;
    // Body bytes sent or received as they move, on the sending thread.
    std::function<void(std::uint64_t)> on_bytes;
    // Before a request is sent again: bytes counted so far will be sent again.
    std::function<void()> on_retry;
    // Polled with `cancelled`, on the sending thread: true stops the same way.
    std::function<bool()> stop_requested;
};

// Whether `options` asks its call to stop (flag or callback); on the sending thread.
bool is_cancelled(const CallOptions& options);

class S3Client {
    struct Key {
        explicit Key() = default;
    };

public:
    // Throws ValueError when the endpoint is not an http(s) URL.
    static std::shared_ptr<S3Client> create(S3ClientSettings settings);
    S3Client(Key, S3ClientSettings settings);  // use create()
    ~S3Client();
    S3Client(const S3Client&) = delete;
    S3Client& operator=(const S3Client&) = delete;

    const S3ClientSettings& settings() const;

    ListBucketsResult list_buckets(const CallOptions& options = {}) const;
    // One page; list_objects_v2_pages() follows the continuation until the end.
    ListObjectsV2Page list_objects_v2(const ListObjectsV2Args& args, const CallOptions& options = {}) const;
    // Calls on_page for each page in order; an exception from on_page stops the listing.
    // A truncated page without a way on, or one leading back to a page already
    // read, fails with MalformedResponse.
    void list_objects_v2_pages(ListObjectsV2Args args, const std::function<void(const ListObjectsV2Page&)>& on_page,
                               const CallOptions& options = {}) const;
    ListObjectVersionsPage list_object_versions(const ListObjectVersionsArgs& args,
                                                const CallOptions& options = {}) const;
    void list_object_versions_pages(ListObjectVersionsArgs args,
                                    const std::function<void(const ListObjectVersionsPage&)>& on_page,
                                    const CallOptions& options = {}) const;

    ObjectInfo head_object(const HeadObjectArgs& args, const CallOptions& options = {}) const;
    // The body in memory: for small objects or ranges.
    GetObjectResult get_object(const GetObjectArgs& args, const CallOptions& options = {}) const;
    // The body into a sink (reset before each retry); the result's body stays empty.
    GetObjectResult get_object(const GetObjectArgs& args, ResponseSink& sink, const CallOptions& options = {}) const;
    TagSet get_object_tagging(const GetObjectTaggingArgs& args, const CallOptions& options = {}) const;

    // A conditional put whose answer is lost after its body went out is settled by
    // reading the object: our content there is success, another's is a 412
    // ServiceError, nothing there (or the old object) is tried again.
    PutObjectResult put_object(const PutObjectArgs& args, const CallOptions& options = {}) const;
    CopyObjectResult copy_object(const CopyObjectArgs& args, const CallOptions& options = {}) const;
    DeleteObjectResult delete_object(const DeleteObjectArgs& args, const CallOptions& options = {}) const;
    // Throws DeleteObjectsError when the answer lists keys it did not delete.
    DeleteObjectsResult delete_objects(const DeleteObjectsArgs& args, const CallOptions& options = {}) const;

    // A try whose answer was lost may have opened an upload: before the next
    // try, before giving up and once a try is answered, the uploads the lost
    // tries opened are aborted (LostCreates tells them from other uploads).
    // `lost`, when given, keeps those tries for one more look once the upload ends.
    std::string create_multipart_upload(const CreateMultipartUploadArgs& args, const CallOptions& options = {},
                                        LostCreates* lost = nullptr) const;
    ListMultipartUploadsPage list_multipart_uploads(const ListMultipartUploadsArgs& args,
                                                    const CallOptions& options = {}) const;
    std::string upload_part(const UploadPartArgs& args, const CallOptions& options = {}) const;  // the ETag
    std::string upload_part_copy(const UploadPartCopyArgs& args, const CallOptions& options = {}) const;
    PutObjectResult complete_multipart_upload(const CompleteMultipartUploadArgs& args,
                                              const CallOptions& options = {}) const;
    // An upload that no longer exists counts as aborted.
    void abort_multipart_upload(const AbortMultipartUploadArgs& args, const CallOptions& options = {}) const;

    struct Members;

private:
    std::unique_ptr<Members> m_;
};

}  // namespace cvn::s3
