// The multipart operations of S3Client.
#include "cvn/s3/s3_client.h"

#include "cvn/s3/private/s3_client_members.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_xml.h"

namespace cvn::s3 {
namespace {

QueryParams part_query(const std::string& upload_id, int part_number)
{
    return {{"partNumber", std::to_string(part_number)}, {"uploadId", upload_id}};
}

}  // namespace

std::string S3Client::create_multipart_upload(const CreateMultipartUploadArgs& args,
                                              const CallOptions& options) const
{
    args.validate();
    S3Call call{"CreateMultipartUpload", "POST", args.bucket, args.key, {{"uploads", ""}}};
    add_object_headers(call.headers, args.metadata, args.content, args.tagging);
    const std::string upload_id = parse_upload_id(m_->execute(call, options).body);
    if (upload_id.empty())
        throw ServiceError(call.operation, 200, "MalformedResponse", "The answer named no upload id.", {});
    return upload_id;
}

std::string S3Client::upload_part(const UploadPartArgs& args, const CallOptions& options) const
{
    args.validate();
    BytesBody empty({});
    S3Call call{"UploadPart", "PUT", args.bucket, args.key, part_query(args.upload_id, args.part_number)};
    call.body = args.body ? args.body.get() : &empty;
    const std::string etag = m_->execute(call, options).header("etag");
    if (etag.empty())
        throw ServiceError(call.operation, 200, "MalformedResponse", "The part was not acknowledged with an ETag.",
                           {});
    return etag;
}

std::string S3Client::upload_part_copy(const UploadPartCopyArgs& args, const CallOptions& options) const
{
    args.validate();
    S3Call call{"UploadPartCopy", "PUT", args.bucket, args.key, part_query(args.upload_id, args.part_number)};
    call.error_in_200 = true;
    call.headers.emplace_back("x-amz-copy-source",
                              copy_source(args.source_bucket, args.source_key, args.source_version_id));
    call.headers.emplace_back("x-amz-copy-source-range", "bytes=" + std::to_string(args.range.first) + "-"
                                                             + std::to_string(args.range.last));
    if (!args.if_source_match.empty())
        call.headers.emplace_back("x-amz-copy-source-if-match", args.if_source_match);
    const std::string etag = parse_copy_result(m_->execute(call, options).body).etag;
    if (etag.empty())
        throw ServiceError(call.operation, 200, "MalformedResponse", "The part was not acknowledged with an ETag.",
                           {});
    return etag;
}

PutObjectResult S3Client::complete_multipart_upload(const CompleteMultipartUploadArgs& args,
                                                    const CallOptions& options) const
{
    args.validate();
    BytesBody body(build_complete_multipart(args.parts));
    S3Call call{"CompleteMultipartUpload", "POST", args.bucket, args.key, {{"uploadId", args.upload_id}}};
    call.body = &body;
    call.error_in_200 = true;
    call.headers.emplace_back("content-type", "application/xml");
    if (args.if_none_match_any)
        call.headers.emplace_back("if-none-match", "*");
    call.conditional = args.if_none_match_any;

    return m_->write_conditionally(
        call, options,
        [](const HttpResponse& response) {
            return PutObjectResult{parse_complete_multipart(response.body), response.header("x-amz-version-id")};
        },
        [&](const AnswerLost&) -> std::optional<PutObjectResult> {
            const auto current = m_->current_object(args.bucket, args.key, {}, options);
            if (!lost_write_applied(judge_lost_put(current, multipart_etag(args.parts), {}), call.operation))
                return std::nullopt;
            return PutObjectResult{current->etag, current->version_id};
        });
}

void S3Client::abort_multipart_upload(const AbortMultipartUploadArgs& args, const CallOptions& options) const
{
    args.validate();
    S3Call call{"AbortMultipartUpload", "DELETE", args.bucket, args.key, {{"uploadId", args.upload_id}}};
    try {
        m_->execute(call, options);
    } catch (const ServiceError& error) {
        // A retried abort whose first answer was lost finds the upload gone.
        if (error.code() != "NoSuchUpload")
            throw;
    }
}

}  // namespace cvn::s3
