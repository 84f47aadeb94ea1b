// The arguments and results of each S3 operation. Each args struct checks itself
// in validate() (ValueError) before anything is sent.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cvn::s3 {

class RequestBody;

// x-amz-meta-* names (lower-case, without the prefix) and values.
using Metadata = std::map<std::string, std::string>;
using TagSet = std::vector<std::pair<std::string, std::string>>;

// The content and encryption headers of an object, carried over when it is replaced.
struct ContentHeaders {
    std::optional<std::string> content_type{};
    std::optional<std::string> cache_control{};
    std::optional<std::string> content_disposition{};
    std::optional<std::string> content_encoding{};
    std::optional<std::string> content_language{};
    std::optional<std::string> expires{};
    std::optional<std::string> server_side_encryption{};
    std::optional<std::string> sse_kms_key_id{};
    std::optional<bool> bucket_key_enabled{};

    friend bool operator==(const ContentHeaders&, const ContentHeaders&) = default;
};

// An inclusive byte range, as the Range header names it.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t length() const { return last - first + 1; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct BucketInfo {
    std::string name{};
    QDateTime creation_date{};
};

struct ListBucketsResult {
    std::vector<BucketInfo> buckets{};
};

struct ListObjectsV2Args {
    std::string bucket{};
    std::string prefix{};
    std::string delimiter{};
    int max_keys = 0;  // 0: the service's default (1000)
    std::string start_after{};
    std::string continuation_token{};  // set by the pager between pages
    void validate() const;
};

struct ObjectSummary {
    std::string key{};
    std::uint64_t size = 0;
    std::string etag{};
    QDateTime last_modified{};  // UTC; invalid when the service gave none
    std::string storage_class{};
};

struct ListObjectsV2Page {
    std::vector<ObjectSummary> objects{};
    std::vector<std::string> common_prefixes{};
    bool is_truncated = false;
    std::string next_continuation_token{};
};

struct ListObjectVersionsArgs {
    std::string bucket{};
    std::string prefix{};
    std::string delimiter{};
    int max_keys = 0;
    std::string key_marker{};  // set by the pager between pages
    std::string version_id_marker{};
    void validate() const;
};

struct ObjectVersion {
    std::string key{};
    std::string version_id{};
    bool is_latest = false;
    bool is_delete_marker = false;
    std::uint64_t size = 0;
    std::string etag{};
    QDateTime last_modified{};
};

struct ListObjectVersionsPage {
    std::vector<ObjectVersion> versions{};  // versions and delete markers in the service's order
    std::vector<std::string> common_prefixes{};
    bool is_truncated = false;
    std::string next_key_marker{};
    std::string next_version_id_marker{};
};

struct HeadObjectArgs {
    std::string bucket{};
    std::string key{};
    std::string version_id{};
    std::string if_match{};
    void validate() const;
};

// What HeadObject (and GetObject) tell about an object.
struct ObjectInfo {
    std::string etag{};  // quoted, as the service gives it
    std::string version_id{};
    std::uint64_t size = 0;
    QDateTime last_modified{};
    Metadata metadata{};
    ContentHeaders content{};
    bool delete_marker = false;
};

struct GetObjectArgs {
    std::string bucket{};
    std::string key{};
    std::string version_id{};
    std::optional<ByteRange> range{};
    std::string if_match{};
    void validate() const;
};

struct GetObjectResult {
    ObjectInfo info{};           // size is the length of this answer's body
    std::uint64_t total_size = 0;  // the whole object's size (from Content-Range for a range)
    std::string body{};
};

struct GetObjectTaggingArgs {
    std::string bucket{};
    std::string key{};
    std::string version_id{};
    void validate() const;
};

struct PutObjectArgs {
    std::string bucket{};
    std::string key{};
    // The body, read from its start; none is an empty object. Shared so that the
    // caller may keep it (a file range) or hand over bytes.
    std::shared_ptr<RequestBody> body{};
    Metadata metadata{};
    ContentHeaders content{};
    TagSet tagging{};
    bool if_none_match_any = false;  // create only
    std::string if_match{};           // replace only this ETag
    void validate() const;
};

struct PutObjectResult {
    std::string etag{};
    std::string version_id{};
};

enum class MetadataDirective { copy, replace };

struct CopyObjectArgs {
    std::string source_bucket{};
    std::string source_key{};
    std::string source_version_id{};
    std::string bucket{};
    std::string key{};
    std::string if_source_match{};  // x-amz-copy-source-if-match
    bool if_none_match_any = false;  // create only: If-None-Match "*" (also on a large copy's completion)
    // Create only as Cloudflare R2 spells it, which ignores the standard header on a copy
    // (a large copy's completion still gets If-None-Match "*", which R2 honours there).
    bool cf_if_none_match_any = false;
    MetadataDirective metadata_directive = MetadataDirective::copy;
    Metadata metadata{};        // with replace
    ContentHeaders content{};   // with replace
    void validate() const;
};

struct CopyObjectResult {
    std::string etag{};
    std::string version_id{};
    std::string source_version_id{};
    QDateTime last_modified{};
};

struct DeleteObjectArgs {
    std::string bucket{};
    std::string key{};
    std::string version_id{};
    std::string if_match{};
    void validate() const;
};

struct DeleteObjectResult {
    std::string version_id{};
    bool delete_marker = false;
};

struct ObjectIdentifier {
    std::string key{};
    std::string version_id{};
};

inline constexpr std::size_t MAX_DELETE_KEYS = 1000;

struct DeleteObjectsArgs {
    std::string bucket{};
    std::vector<ObjectIdentifier> objects{};  // 1 to MAX_DELETE_KEYS
    void validate() const;
};

struct DeleteObjectsResult {
    std::vector<ObjectIdentifier> deleted{};
};

struct CreateMultipartUploadArgs {
    std::string bucket{};
    std::string key{};
    Metadata metadata{};
    ContentHeaders content{};
    TagSet tagging{};
    void validate() const;
};

// The multipart uploads still open whose keys begin with `prefix`, in key order.
struct ListMultipartUploadsArgs {
    std::string bucket{};
    std::string prefix{};
    std::string key_marker{};  // set between pages
    std::string upload_id_marker{};
    void validate() const;
};

struct MultipartUploadInfo {
    std::string key{};
    std::string upload_id{};
    std::string initiator_id{};  // the principal that opened it; empty when the service names none
    QDateTime initiated{};       // UTC on the service's clock; invalid when the service gave none
};

struct ListMultipartUploadsPage {
    std::vector<MultipartUploadInfo> uploads{};
    bool is_truncated = false;
    std::string next_key_marker{};
    std::string next_upload_id_marker{};
    QDateTime date{};  // the answer's Date header, on the service's clock; invalid when absent
};

inline constexpr int MAX_PART_NUMBER = 10000;

struct UploadPartArgs {
    std::string bucket{};
    std::string key{};
    std::string upload_id{};
    int part_number = 0;  // 1 to MAX_PART_NUMBER
    std::shared_ptr<RequestBody> body{};
    void validate() const;
};

struct UploadPartCopyArgs {
    std::string bucket{};
    std::string key{};
    std::string upload_id{};
    int part_number = 0;
    std::string source_bucket{};
    std::string source_key{};
    std::string source_version_id{};
    ByteRange range{};
    std::string if_source_match{};
    void validate() const;
};

struct CompletedPart {
    int part_number = 0;
    std::string etag{};
};

struct CompleteMultipartUploadArgs {
    std::string bucket{};
    std::string key{};
    std::string upload_id{};
    std::vector<CompletedPart> parts{};  // ascending part numbers
    bool if_none_match_any = false;
    void validate() const;
};

struct AbortMultipartUploadArgs {
    std::string bucket{};
    std::string key{};
    std::string upload_id{};
    void validate() const;
};

}  // namespace cvn::s3
