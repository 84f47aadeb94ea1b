// The multipart operations of S3Client.
#include "cvn/s3/s3_client.h"

#include "cvn/s3/private/s3_client_members.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_lost_creates.h"
#include "cvn/s3/s3_xml.h"

#include <chrono>
#include <exception>

namespace cvn::s3 {
namespace {

QueryParams part_query(const std::string& upload_id, int part_number)
{
    return {{"partNumber", std::to_string(part_number)}, {"uploadId", upload_id}};
}

}  // namespace

std::string S3Client::create_multipart_upload(const CreateMultipartUploadArgs& args, const CallOptions& options,
                                              LostCreates* lost) const
{
    // Each turn of the loop below ends in an upload id, a final error, or AnswerLost, after which
    // the leftovers are cleared before anything is sent again.
    args.validate();
    S3Call call{"CreateMultipartUpload", "POST", args.bucket, args.key, {{"uploads", ""}}};
    add_object_headers(call.headers, args.metadata, args.content, args.tagging);
    // A lost answer surfaces here, so that what that try opened can be found.
    call.conditional = true;
    LostCreates own;
    // With the caller's object the lost tries outlive this call; otherwise they are forgotten on
    // return.
    LostCreates& tries = lost ? *lost : own;
    // Shared by all turns of the loop, so 5 attempts mean five requests in total, and the back-off
    // goes on growing from turn to turn.
    RetryBudget budget(m_->settings.attempts);
    std::string upload_id;
    for (;;) {
        // `sent` and `received` are local times on either side of the answer; its Date header
        // gives the service's own clock to set against them.
        const auto sent = std::chrono::system_clock::now();
        try {
            const HttpResponse answer = m_->execute(call, options, budget);
            const auto received = std::chrono::system_clock::now();
            tries.answered(received);
            tries.clock_seen(sent, received, parse_http_time(answer.header("date")));
            upload_id = parse_upload_id(answer.body);
            break;
        } catch (const AnswerLost& lost_answer) {
            // Uses the start of the try that was lost, not `sent`, which may lie earlier by the
            // failed tries and pauses within the same execute().
            tries.lost(lost_answer.sent, std::chrono::system_clock::now());
            // Before the next try, or before giving up: what this one opened
            // is of no use to anyone.
            abort_lost_creates(*this, args.bucket, args.key, tries, {}, options);
            // The caller gets the failure that lost the answer, such as the transport error, as
            // AnswerLost is only a signal between execute() and its callers.
            if (budget.exhausted())
                std::rethrow_exception(lost_answer.cause);
        }
    }
    if (upload_id.empty())
        throw ServiceError(call.operation, 200, "MalformedResponse", "The answer named no upload id.", {});
    try {
        // Hands over the new id so that this upload can be told from those the lost tries opened.
        abort_lost_creates(*this, args.bucket, args.key, tries, upload_id, options);
    } catch (const TransferCancelled&) {
        // The upload opened must reach the caller, whose cancel aborts it.
    }
    return upload_id;
}

ListMultipartUploadsPage S3Client::list_multipart_uploads(const ListMultipartUploadsArgs& args,
                                                          const CallOptions& options) const
{
    args.validate();
    S3Call call{"ListMultipartUploads", "GET", args.bucket};
    // Keys may hold characters that XML cannot carry, so they are asked for in URL encoding.
    call.query = {{"uploads", ""}, {"encoding-type", "url"}, {"prefix", args.prefix}};
    // Empty markers are left out, which asks for the first page.
    if (!args.key_marker.empty())
        call.query.emplace_back("key-marker", args.key_marker);
    if (!args.upload_id_marker.empty())
        call.query.emplace_back("upload-id-marker", args.upload_id_marker);
    const HttpResponse answer = m_->execute(call, options);
    ListMultipartUploadsPage page = parse_list_multipart_uploads(answer.body);
    // Taken from the header, not the XML: the service's clock at the time of the listing, or
    // whatever parse_http_time() makes of a missing header.
    page.date = parse_http_time(answer.header("date"));
    return page;
}

std::string S3Client::upload_part(const UploadPartArgs& args, const CallOptions& options) const
{
    args.validate();
    // Stands in for a missing body, so that the request still goes out as a PUT of zero bytes. It
    // is declared here because `call` keeps only a pointer to it.
    BytesBody empty({});
    S3Call call{"UploadPart", "PUT", args.bucket, args.key, part_query(args.upload_id, args.part_number)};
    call.body = args.body ? args.body.get() : &empty;
    // Not marked conditional: sending a part again under the same number replaces it, so execute()
    // may retry freely.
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
    // A copy can fail after the 200 status has gone out, so the body has to be searched for an
    // error.
    call.error_in_200 = true;
    call.headers.emplace_back("x-amz-copy-source",
                              copy_source(args.source_bucket, args.source_key, args.source_version_id));
    // Both ends are inclusive: first 0 and last 5242879 copy exactly 5 MiB.
    call.headers.emplace_back("x-amz-copy-source-range", "bytes=" + std::to_string(args.range.first) + "-"
                                                             + std::to_string(args.range.last));
    // Ties the part to one state of the source; with the same ETag given for each part, a source
    // changed midway fails the copy instead of mixing two contents.
    if (!args.if_source_match.empty())
        call.headers.emplace_back("x-amz-copy-source-if-match", args.if_source_match);
    // Unlike upload_part(), the ETag comes from the XML body, not from a header.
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
    // Must live until the end of the method, as `call` points to it through every try.
    BytesBody body(build_complete_multipart(args.parts));
    S3Call call{"CompleteMultipartUpload", "POST", args.bucket, args.key, {{"uploadId", args.upload_id}}};
    call.body = &body;
    call.error_in_200 = true;
    call.headers.emplace_back("content-type", "application/xml");
    if (args.if_none_match_any)
        call.headers.emplace_back("if-none-match", "*");
    // Decides how a lost answer is handled. With the condition, execute() throws AnswerLost and
    // the object is read before anything is sent again; without it, execute() repeats the request
    // itself, and the NoSuchUpload handler below deals with a completion that had already worked.
    call.conditional = args.if_none_match_any;

    // The object as it stands once an answer went missing, when it is the one
    // these parts make.
    const auto completed_by_us = [&]() -> std::optional<PutObjectResult> {
        // The ETag is worked out from the parts, so three parts give one ending in "-3". The empty
        // last argument of judge_lost_put() selects its create-only rule. `current` can be read
        // below because only an object that is there can be judged as applied.
        const auto current = m_->current_object(args.bucket, args.key, {}, options);
        if (!lost_write_applied(judge_lost_put(current, multipart_etag(args.parts), {}), call.operation))
            return std::nullopt;
        return PutObjectResult{current->etag, current->version_id};
    };
    try {
        return m_->write_conditionally(
            call, options,
            [](const HttpResponse& response) {
                return PutObjectResult{parse_complete_multipart(response.body), response.header("x-amz-version-id")};
            },
            [&](const AnswerLost&) { return completed_by_us(); });
    } catch (const ServiceError& error) {
        // A plain completion is sent again when its answer is lost; the
        // service, done with the upload, then knows it no more.
        if (error.code() != "NoSuchUpload")
            throw;
        // When the object is not the one these parts make, the upload is really gone and the
        // service's own error is passed on.
        if (const std::optional<PutObjectResult> result = completed_by_us())
            return *result;
        throw;
    }
}

void S3Client::abort_multipart_upload(const AbortMultipartUploadArgs& args, const CallOptions& options) const
{
    args.validate();
    S3Call call{"AbortMultipartUpload", "DELETE", args.bucket, args.key, {{"uploadId", args.upload_id}}};
    try {
        // Retries happen inside execute(), as the call is not conditional: aborting twice leaves
        // the same state as aborting once.
        m_->execute(call, options);
    } catch (const ServiceError& error) {
        // A retried abort whose first answer was lost finds the upload gone.
        if (error.code() != "NoSuchUpload")
            throw;
    }
}

}  // namespace cvn::s3
