// The changing operations of S3Client on whole objects: put, copy, delete.
#include "cvn/s3/s3_client.h"

#include "cvn/s3/private/s3_client_members.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_xml.h"

namespace cvn::s3 {
namespace {

// Unlike add_if_set in the reading code, this sends a value that is set but empty; only nullopt
// leaves the header out.
void add_optional(Headers& headers, const char* name, const std::optional<std::string>& value)
{
    if (value)
        headers.emplace_back(name, *value);
}

// Keys and values are encoded one by one before joining, so a '&' or '=' inside a tag cannot pass
// for a separator. The tags env: prod and team: web give "env=prod&team=web".
std::string form_encoded(const TagSet& tags)
{
    std::string out;
    for (const auto& [key, value] : tags) {
        if (!out.empty())
            out += '&';
        out += uri_encode(key) + "=" + uri_encode(value);
    }
    return out;
}

}  // namespace

// Shared by put and by a copy that replaces metadata. It appends to the headers and does not clear
// them, and it is the counterpart of object_info_from: the "x-amz-meta-" prefix added here is cut
// off there.
void add_object_headers(Headers& headers, const Metadata& metadata, const ContentHeaders& content,
                        const TagSet& tagging)
{
    for (const auto& [name, value] : metadata)
        headers.emplace_back("x-amz-meta-" + name, value);
    add_optional(headers, "content-type", content.content_type);
    add_optional(headers, "cache-control", content.cache_control);
    add_optional(headers, "content-disposition", content.content_disposition);
    add_optional(headers, "content-encoding", content.content_encoding);
    add_optional(headers, "content-language", content.content_language);
    add_optional(headers, "expires", content.expires);
    add_optional(headers, "x-amz-server-side-encryption", content.server_side_encryption);
    add_optional(headers, "x-amz-server-side-encryption-aws-kms-key-id", content.sse_kms_key_id);
    // An unset flag sends nothing, while false is sent as "false", so an explicit "off" stays
    // distinct from no choice.
    if (content.bucket_key_enabled)
        headers.emplace_back("x-amz-server-side-encryption-bucket-key-enabled",
                             *content.bucket_key_enabled ? "true" : "false");
    if (!tagging.empty())
        headers.emplace_back("x-amz-tagging", form_encoded(tagging));
}

// Builds the value of x-amz-copy-source: bucket "docs", key "report.txt" and version "v1" give
// "/docs/report.txt?versionId=v1". The parts are encoded separately, so a '?' in the key does not
// start the query. Without a version id the source is the current version.
std::string copy_source(const std::string& bucket, const std::string& key, const std::string& version_id)
{
    std::string source(1, '/');
    source += uri_encode(bucket);
    source += '/';
    source += uri_encode(key, true);
    if (!version_id.empty())
        source += "?versionId=" + uri_encode(version_id);
    return source;
}

// Asks what the service holds now, for a write whose answer was lost. Nullopt means strictly "not
// there".
std::optional<ObjectInfo> S3Client::Members::current_object(const std::string& bucket, const std::string& key,
                                                            const std::string& version_id,
                                                            const CallOptions& options) const
{
    S3Call call{"HeadObject", "HEAD", bucket, key};
    if (!version_id.empty())
        call.query.emplace_back("versionId", version_id);
    try {
        return object_info_from(execute(call, options));
    } catch (const ServiceError& error) {
        if (error.is_not_found())
            return std::nullopt;
        // Other failures pass on unchanged; turned into nullopt, a refused or failed HEAD would
        // look like a missing object and lead to a wrong verdict on the write.
        throw;
    }
}

// Turns a verdict into the three ways out of a lost write. A conflict throws with status 412, so
// is_precondition_failure() holds just as if the service had refused the request; applied gives
// true, and other verdicts give false, on which the callers return nullopt.
bool lost_write_applied(LostWrite verdict, const std::string& operation)
{
    if (verdict == LostWrite::conflict)
        throw ServiceError(operation, 412, "PreconditionFailed",
                           "The object changed while the answer to this request was lost.", {});
    return verdict == LostWrite::applied;
}

PutObjectResult S3Client::put_object(const PutObjectArgs& args, const CallOptions& options) const
{
    args.validate();
    // Stands in when args.body is null, so such a put sends zero bytes. It lives at function scope
    // because call.body is a plain pointer that must stay valid throughout write_conditionally.
    BytesBody empty({});
    S3Call call{"PutObject", "PUT", args.bucket, args.key};
    call.body = args.body ? args.body.get() : &empty;
    add_object_headers(call.headers, args.metadata, args.content, args.tagging);
    if (args.if_none_match_any)
        call.headers.emplace_back("if-none-match", "*");
    if (!args.if_match.empty())
        call.headers.emplace_back("if-match", args.if_match);
    // Has to agree with the two condition headers above; a new condition must be added in both
    // places.
    call.conditional = args.if_none_match_any || !args.if_match.empty();

    // The first callback reads the result from an answer that arrived. The second stands in for a
    // lost one: it looks at the object and works out whether this put is what is stored there.
    return m_->write_conditionally(
        call, options,
        [](const HttpResponse& response) {
            return PutObjectResult{response.header("etag"), response.header("x-amz-version-id")};
        },
        [&](const AnswerLost& lost) -> std::optional<PutObjectResult> {
            const auto current = m_->current_object(args.bucket, args.key, {}, options);
            // ETags carry double quotes on the wire while the digest is bare hex, so the quotes
            // are added to make the two comparable.
            const std::string sent_etag = "\"" + lost.sent_md5_hex + "\"";
            if (!lost_write_applied(judge_lost_put(current, sent_etag, args.if_match), call.operation))
                return std::nullopt;
            // Dereferencing current relies on the verdict being "applied" only when an object was
            // found.
            return PutObjectResult{current->etag, current->version_id};
        });
}

CopyObjectResult S3Client::copy_object(const CopyObjectArgs& args, const CallOptions& options) const
{
    args.validate();
    S3Call call{"CopyObject", "PUT", args.bucket, args.key};
    // S3 can answer a copy with status 200 and still put an error in the body, so the status alone
    // does not prove success.
    call.error_in_200 = true;
    call.headers.emplace_back("x-amz-copy-source", copy_source(args.source_bucket, args.source_key,
                                                                args.source_version_id));
    if (!args.if_source_match.empty())
        call.headers.emplace_back("x-amz-copy-source-if-match", args.if_source_match);
    if (args.if_none_match_any)
        call.headers.emplace_back("if-none-match", "*");
    if (args.cf_if_none_match_any)
        call.headers.emplace_back("cf-copy-destination-if-none-match", "*");
    // With another directive args.metadata and args.content are not sent at all. Tags are left out
    // in both cases, hence the empty set.
    if (args.metadata_directive == MetadataDirective::replace) {
        call.headers.emplace_back("x-amz-metadata-directive", "REPLACE");
        add_object_headers(call.headers, args.metadata, args.content, {});
    }
    // Only the conditions on the destination count; if_source_match sends its header but leaves
    // this false. A copy that went through makes its own "must not exist" condition fail on a
    // second send, because the destination is there by then.
    call.conditional = args.if_none_match_any || args.cf_if_none_match_any;

    return m_->write_conditionally(
        call, options,
        [](const HttpResponse& response) {
            CopyObjectResult result = parse_copy_result(response.body);
            result.version_id = response.header("x-amz-version-id");
            result.source_version_id = response.header("x-amz-copy-source-version-id");
            return result;
        },
        // A copy of a whole object keeps its ETag: a destination holding the
        // source's ETag is the lost copy itself.
        [&](const AnswerLost&) -> std::optional<CopyObjectResult> {
            const auto current = m_->current_object(args.bucket, args.key, {}, options);
            if (!lost_write_applied(judge_lost_put(current, args.if_source_match, {}), call.operation))
                return std::nullopt;
            // A HEAD of the destination says nothing about the source version, so that place stays
            // empty; the time is the destination's own.
            return CopyObjectResult{current->etag, current->version_id, {}, current->last_modified};
        });
}

DeleteObjectResult S3Client::delete_object(const DeleteObjectArgs& args, const CallOptions& options) const
{
    args.validate();
    S3Call call{"DeleteObject", "DELETE", args.bucket, args.key};
    if (!args.version_id.empty())
        call.query.emplace_back("versionId", args.version_id);
    if (!args.if_match.empty())
        call.headers.emplace_back("if-match", args.if_match);
    call.conditional = !args.if_match.empty();

    return m_->write_conditionally(
        call, options,
        [](const HttpResponse& response) {
            return DeleteObjectResult{response.header("x-amz-version-id"),
                                      response.header("x-amz-delete-marker") == "true"};
        },
        [&](const AnswerLost&) -> std::optional<DeleteObjectResult> {
            // Looks at the version the request named, not just the current one, since that is what
            // the delete was aimed at.
            const auto current = m_->current_object(args.bucket, args.key, args.version_id, options);
            if (!lost_write_applied(judge_lost_delete(current, args.if_match), call.operation))
                return std::nullopt;
            // Rebuilt from the request, as no answer is left to read: the version id is the one
            // asked for and the marker flag is false on this path.
            return DeleteObjectResult{args.version_id, false};
        });
}

DeleteObjectsResult S3Client::delete_objects(const DeleteObjectsArgs& args, const CallOptions& options) const
{
    args.validate();
    // Kept in a local because call.body only points to it. The digest below is taken from the same
    // buffer, so it matches the bytes that are sent.
    BytesBody body(build_delete_objects(args.objects));
    S3Call call{"DeleteObjects", "POST", args.bucket, {}, {{"delete", ""}}};
    call.body = &body;
    call.headers = {{"content-type", "application/xml"}, {"content-md5", md5_base64(body.data())}};
    const HttpResponse response = m_->execute(call, options);
    DeleteObjectsAnswer answer = parse_delete_objects(response.body);
    // One failed key is enough to throw. If one of three keys fails, the exception lists that one,
    // and the deleted list for the others is not passed on.
    if (!answer.failures.empty()) {
        // Scrubbed before the throw, because the exception's constructor copies the first message
        // into what().
        for (DeleteFailure& failure : answer.failures)
            failure.message = redact(failure.message, m_->secrets);
        throw DeleteObjectsError(std::move(answer.failures), response.header("x-amz-request-id"));
    }
    return {std::move(answer.deleted)};
}

}  // namespace cvn::s3
