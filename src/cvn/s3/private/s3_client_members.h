// What the files of S3Client share: one request description, the retry loop
// that sends it, and the header mappings of objects.
#pragma once

#include "cvn/s3/private/s3_lost_write.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_http.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace cvn::s3 {

// One S3 request before signing.
struct S3Call {
    S3Call(std::string operation_name, std::string http_method, std::string bucket_name = {},
           std::string object_key = {}, QueryParams query_params = {})
        : operation(std::move(operation_name))
        , method(std::move(http_method))
        , bucket(std::move(bucket_name))
        , key(std::move(object_key))
        , query(std::move(query_params))
    {
    }

    std::string operation;
    std::string method;
    std::string bucket;
    std::string key;
    QueryParams query;
    Headers headers;  // besides host, x-amz-date, x-amz-content-sha256, the token and Authorization
    RequestBody* body = nullptr;
    ResponseSink* sink = nullptr;
    // CopyObject, UploadPartCopy and CompleteMultipartUpload may answer 200 with an <Error>.
    bool error_in_200 = false;
    // A conditional write: a retryable failure after which the service may have
    // applied it throws AnswerLost instead of sending it again.
    bool conditional = false;
};

// A conditional write got no trustworthy answer after its request went out whole.
struct AnswerLost : std::exception {
    std::exception_ptr cause;
    std::string sent_md5_hex;  // of the body as sent; empty without a body
    std::chrono::system_clock::time_point sent{};  // when the try went out
    const char* what() const noexcept override { return "answer lost"; }
};

// The tries one operation may still take, shared by its re-sends.
class RetryBudget {
public:
    explicit RetryBudget(int attempts) : attempts_(attempts < 1 ? 1 : attempts) {}
    bool exhausted() const { return used_ >= attempts_; }
    int used() const { return used_; }
    void take() { ++used_; }

private:
    int attempts_;
    int used_ = 0;
};

struct S3Client::Members {
    S3ClientSettings settings;
    std::string scheme_host;  // "https://host:port"
    std::string base_path;    // "" or "/base"
    std::string host_header;
    std::vector<std::string> secrets;  // redacted from every outside text
    std::unique_ptr<HttpTransport> transport;

    // Sends the call until it succeeds or the budget runs out. Returns a 2xx answer;
    // throws ServiceError, TransportError, TransferCancelled, AnswerLost (conditional
    // calls only) or what the body or sink threw.
    HttpResponse execute(S3Call& call, const CallOptions& options, RetryBudget& budget) const;
    HttpResponse execute(S3Call& call, const CallOptions& options) const;

    // Sends a conditional write. After a lost answer `settle` reads the object's
    // state and gives the result when the write was applied, or none when it may
    // be sent again; it throws when the condition would have failed.
    template <class Answered, class Settle>
    auto write_conditionally(S3Call& call, const CallOptions& options, Answered answered, Settle settle) const
    {
        RetryBudget budget(settings.attempts);
        for (;;) {
            try {
                return answered(execute(call, options, budget));
            } catch (const AnswerLost& lost) {
                if (auto result = settle(lost))
                    return *result;
                if (budget.exhausted())
                    std::rethrow_exception(lost.cause);
            }
        }
    }

    ServiceError service_error(const std::string& operation, const HttpResponse& response) const;
    // The object (or version) as HeadObject sees it now; none when absent.
    std::optional<ObjectInfo> current_object(const std::string& bucket, const std::string& key,
                                             const std::string& version_id, const CallOptions& options) const;
};

// Whether a write whose answer was lost was applied; throws what the write
// reports when the object's state shows that its condition failed.
bool lost_write_applied(LostWrite verdict, const std::string& operation);

// The object fields of HeadObject and GetObject answers.
ObjectInfo object_info_from(const HttpResponse& response);
// x-amz-meta-*, the content and encryption headers, and x-amz-tagging.
void add_object_headers(Headers& headers, const Metadata& metadata, const ContentHeaders& content,
                        const TagSet& tagging);
// "/bucket/key[?versionId=…]" for x-amz-copy-source.
std::string copy_source(const std::string& bucket, const std::string& key, const std::string& version_id);
std::string md5_base64(std::string_view data);

}  // namespace cvn::s3
