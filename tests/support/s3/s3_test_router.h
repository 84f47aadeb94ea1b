// Turns one authenticated S3 request into its answer against the store: path-style
// routing to the bucket, object, listing and multipart operations.
#pragma once

#include "support/s3/s3_test_faults.h"
#include "support/s3/s3_test_server.h"
#include "support/s3/s3_test_store.h"
#include "support/s3/s3_test_wire.h"

#include <atomic>
#include <memory>
#include <string>

namespace cvn::test::s3 {

struct S3Request {
    int number = 0;
    std::string request_id;
    std::string method;
    std::string raw_path;
    std::string raw_query;
    std::string bucket;  // decoded; "" for the service
    std::string key;     // decoded; "" for a bucket
    Fields query;        // decoded
    Fields headers;      // lower-case names
    std::shared_ptr<const std::string> body;

    bool has_param(std::string_view name) const;
    std::string param(std::string_view name) const;
    bool has_header(std::string_view name) const;
    std::string header(std::string_view name) const;
};

struct S3Answer {
    int status = 200;
    Fields headers;
    std::string content_type = "application/xml";
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    std::size_t offset = 0;  // of the part of `body` to send
    std::size_t length = 0;

    static S3Answer xml(std::string document, int status = 200);
    static S3Answer empty(int status);
};

class S3Router {
public:
    S3Router(S3TestStore& store, const FaultPlan& faults, const S3TestServerOptions& options,
             const std::atomic<int>& page_size);

    // Never throws an S3Error: that becomes an error answer.
    S3Answer handle(const S3Request& request);
    S3Answer error_answer(const S3Error& error, const S3Request& request) const;

private:
    S3Answer route(const S3Request& request);
    S3Answer service(const S3Request& request);
    S3Answer bucket(const S3Request& request);
    S3Answer object(const S3Request& request);

    S3Answer list_buckets();
    S3Answer create_bucket(const S3Request& request);
    S3Answer list_objects(const S3Request& request);
    S3Answer list_versions(const S3Request& request);
    S3Answer list_uploads(const S3Request& request);
    S3Answer list_parts(const S3Request& request);
    S3Answer delete_objects(const S3Request& request);

    S3Answer put_object(const S3Request& request);
    S3Answer copy_object(const S3Request& request);
    S3Answer get_object(const S3Request& request);
    S3Answer delete_object(const S3Request& request);
    S3Answer get_tagging(const S3Request& request);
    S3Answer put_tagging(const S3Request& request);

    S3Answer create_upload(const S3Request& request);
    S3Answer upload_part(const S3Request& request);
    S3Answer upload_part_copy(const S3Request& request);
    S3Answer complete_upload(const S3Request& request);
    S3Answer abort_upload(const S3Request& request);

    // The version a copy reads, after x-amz-copy-source-if-match / -if-none-match.
    Version copy_source(const S3Request& request, std::string& source_bucket) const;
    // The destination test of a copy: If-None-Match, or on an R2-like bucket R2's own header.
    std::string copy_destination_condition(const S3Request& request) const;
    // The max-keys (max-uploads, max-parts) asked for, at most 1000.
    int page_limit(const S3Request& request, std::string_view parameter) const;
    // What one page holds: the asked limit, or less under set_page_size().
    int page_entries(int asked) const;
    void add_version_header(S3Answer& answer, const std::string& bucket, const Version& version) const;

    S3TestStore& store_;
    const FaultPlan& faults_;
    const S3TestServerOptions& options_;
    const std::atomic<int>& page_size_;
};

// The attributes a write request sets: x-amz-meta-*, content and encryption headers, x-amz-tagging.
ObjectAttributes attributes_from(const S3Request& request);
// GET/HEAD headers describing a stored version.
void describe(S3Answer& answer, const Version& version);

}  // namespace cvn::test::s3
