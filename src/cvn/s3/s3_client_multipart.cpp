// The multipart operations of S3Client.
#include "cvn/s3/s3_client.h"

#include "cvn/s3/private/s3_client_members.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_xml.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace cvn::s3 {
namespace {

// Pages read to find the uploads of one key; they come first under it as a prefix.
constexpr int STRAY_LISTING_PAGES = 10;
// Some services give Initiated in whole seconds.
constexpr qint64 INITIATED_RESOLUTION_MS = 1000;

QueryParams part_query(const std::string& upload_id, int part_number)
{
    return {{"partNumber", std::to_string(part_number)}, {"uploadId", upload_id}};
}

std::vector<MultipartUploadInfo> uploads_of_key(const S3Client& client, const std::string& bucket,
                                                const std::string& key, const CallOptions& options)
{
    std::vector<MultipartUploadInfo> found;
    ListMultipartUploadsArgs args{bucket, key, {}, {}};
    for (int page_number = 0; page_number < STRAY_LISTING_PAGES; ++page_number) {
        const ListMultipartUploadsPage page = client.list_multipart_uploads(args, options);
        for (const MultipartUploadInfo& upload : page.uploads) {
            if (upload.key != key)
                return found;
            found.push_back(upload);
        }
        if (!page.is_truncated || page.next_upload_id_marker.empty()
            || (page.next_key_marker == args.key_marker && page.next_upload_id_marker == args.upload_id_marker))
            break;
        args.key_marker = page.next_key_marker;
        args.upload_id_marker = page.next_upload_id_marker;
    }
    return found;
}

// The uploads that lost tries of one CreateMultipartUpload opened. A listing
// shows no mark of the request that opened an upload, so one counts as ours
// only when all of this holds: exactly our key, opened by the principal that
// opened the upload we were answered with, and initiated within the span of
// our tries on the service's own clock: not after our answered upload, and not
// before it less the time the tries took here (so no clock skew enters).
// Another client's upload would have to be of this very object, under these
// credentials, opened within that second or so.
std::vector<std::string> lost_tries_uploads(const std::vector<MultipartUploadInfo>& listed,
                                            const std::string& answered_id, std::chrono::milliseconds tries_took)
{
    const auto answered = std::find_if(listed.begin(), listed.end(),
                                       [&](const MultipartUploadInfo& upload) { return upload.upload_id == answered_id; });
    if (answered == listed.end() || !answered->initiated.isValid())
        return {};
    const QDateTime latest = answered->initiated;
    const QDateTime earliest = latest.addMSecs(-tries_took.count() - INITIATED_RESOLUTION_MS);
    std::vector<std::string> strays;
    for (const MultipartUploadInfo& upload : listed) {
        if (upload.upload_id != answered_id && upload.initiator_id == answered->initiator_id
            && upload.initiated.isValid() && upload.initiated >= earliest && upload.initiated <= latest)
            strays.push_back(upload.upload_id);
    }
    return strays;
}

// Best effort: a stray left behind costs storage until the bucket's lifecycle
// rule removes it, and must not fail the upload that was opened.
void abort_lost_tries_uploads(const S3Client& client, const std::string& bucket, const std::string& key,
                              const std::string& answered_id, std::chrono::milliseconds tries_took,
                              const CallOptions& options)
{
    try {
        for (const std::string& stray : lost_tries_uploads(uploads_of_key(client, bucket, key, options), answered_id,
                                                           tries_took))
            client.abort_multipart_upload({bucket, key, stray}, options);
    } catch (const TransferCancelled&) {
        throw;
    } catch (const std::exception&) {
        // The upload we were answered with stands; only the stray stays open.
    }
}

}  // namespace

std::string S3Client::create_multipart_upload(const CreateMultipartUploadArgs& args,
                                              const CallOptions& options) const
{
    args.validate();
    S3Call call{"CreateMultipartUpload", "POST", args.bucket, args.key, {{"uploads", ""}}};
    add_object_headers(call.headers, args.metadata, args.content, args.tagging);
    // A lost answer surfaces here, so that what that try opened can be found.
    call.conditional = true;
    RetryBudget budget(m_->settings.attempts);
    const auto first_try = std::chrono::steady_clock::now();
    bool answer_lost = false;
    std::string upload_id;
    for (;;) {
        try {
            upload_id = parse_upload_id(m_->execute(call, options, budget).body);
            break;
        } catch (const AnswerLost& lost) {
            answer_lost = true;
            if (budget.exhausted())
                std::rethrow_exception(lost.cause);
        }
    }
    if (upload_id.empty())
        throw ServiceError(call.operation, 200, "MalformedResponse", "The answer named no upload id.", {});
    if (answer_lost)
        abort_lost_tries_uploads(*this, args.bucket, args.key, upload_id,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - first_try),
                                 options);
    return upload_id;
}

ListMultipartUploadsPage S3Client::list_multipart_uploads(const ListMultipartUploadsArgs& args,
                                                          const CallOptions& options) const
{
    args.validate();
    S3Call call{"ListMultipartUploads", "GET", args.bucket};
    call.query = {{"uploads", ""}, {"encoding-type", "url"}, {"prefix", args.prefix}};
    if (!args.key_marker.empty())
        call.query.emplace_back("key-marker", args.key_marker);
    if (!args.upload_id_marker.empty())
        call.query.emplace_back("upload-id-marker", args.upload_id_marker);
    return parse_list_multipart_uploads(m_->execute(call, options).body);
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

    // The object as it stands once an answer went missing, when it is the one
    // these parts make.
    const auto completed_by_us = [&]() -> std::optional<PutObjectResult> {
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
        m_->execute(call, options);
    } catch (const ServiceError& error) {
        // A retried abort whose first answer was lost finds the upload gone.
        if (error.code() != "NoSuchUpload")
            throw;
    }
}

}  // namespace cvn::s3
