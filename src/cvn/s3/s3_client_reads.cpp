// The reading operations of S3Client: bucket and object listings, heads, gets, tags.
#include "cvn/s3/s3_client.h"

#include "cvn/s3/private/s3_client_members.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_xml.h"

#include <initializer_list>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace cvn::s3 {
namespace {

// An empty string counts as "not set" here, so a parameter that has to go out with an empty value,
// such as "versions" or "tagging", must be put into the query directly.
void add_if_set(QueryParams& query, const char* name, const std::string& value)
{
    if (!value.empty())
        query.emplace_back(name, value);
}

// A listing of `args.bucket` in url-encoded keys: `kind` names the listing,
// then the prefix, the delimiter, the `markers` that are set and the page size.
template <typename Args>
S3Call listing_call(const char* operation, std::pair<const char*, const char*> kind, const Args& args,
                    std::initializer_list<std::pair<const char*, const std::string&>> markers)
{
    args.validate();
    S3Call call{operation, "GET", args.bucket};
    // The kind is assigned and not passed through add_if_set, which would drop {"versions", ""}
    // for its empty value. The assignment replaces the whole query, so it has to come before the
    // appends below.
    call.query = {{kind.first, kind.second}, {"encoding-type", "url"}};
    add_if_set(call.query, "prefix", args.prefix);
    add_if_set(call.query, "delimiter", args.delimiter);
    // The pairs refer to the strings inside the caller's args and hold no copies; they are read
    // here and must not be kept beyond this call.
    for (const auto& [name, value] : markers)
        add_if_set(call.query, name, value);
    // Zero or a negative count sends no max-keys at all, which leaves the page size to the
    // service.
    if (args.max_keys > 0)
        call.query.emplace_back("max-keys", std::to_string(args.max_keys));
    return call;
}

// Keeps a header that is absent (nullopt) apart from one that is present but empty (an empty
// string), so add_object_headers can later send back just what was there.
std::optional<std::string> header_if_present(const HttpResponse& response, std::string_view name)
{
    if (!response.has_header(name))
        return std::nullopt;
    return response.header(name);
}

// "bytes 0-9/443" gives 443; "bytes */443" too.
std::uint64_t total_from_content_range(const std::string& range)
{
    const auto slash = range.rfind('/');
    if (slash == std::string::npos || range.compare(slash + 1, std::string::npos, "*") == 0)
        return 0;
    return parse_size(range.substr(slash + 1));
}

// Both get_object overloads build their request here, so a read into memory and a read into a sink
// ask for the same thing; the sink is the one difference, set afterwards.
S3Call get_call(const GetObjectArgs& args)
{
    args.validate();
    S3Call call{"GetObject", "GET", args.bucket, args.key};
    add_if_set(call.query, "versionId", args.version_id);
    // Both ends are inclusive, as HTTP ranges are: first 0 and last 9 give "bytes=0-9", which asks
    // for ten bytes.
    if (args.range)
        call.headers.emplace_back("range", "bytes=" + std::to_string(args.range->first) + "-"
                                               + std::to_string(args.range->last));
    if (!args.if_match.empty())
        call.headers.emplace_back("if-match", args.if_match);
    return call;
}

// Works from the status and the headers alone and leaves the body untouched, which is why it
// serves both get_object overloads.
GetObjectResult get_result(const HttpResponse& response)
{
    GetObjectResult result;
    result.info = object_info_from(response);
    // In a 206 answer the content-length covers just the part sent. For "bytes 0-9/443" info.size
    // is 10 while total_size is 443; with another status the two are equal.
    result.total_size = response.status == 206 ? total_from_content_range(response.header("content-range"))
                                               : result.info.size;
    return result;
}

// Hands page after page from `args` on to `on_page` until one is not
// truncated. `advance` points `args` past `page` and says whether the page
// told where to go on; `position` is where `args` points. A truncated page
// that does not, or that leads to a position met before (which would go round
// the same pages forever), fails the listing as malformed.
template <typename Page, typename Args, typename Fetch, typename Position, typename Advance>
void follow_pages(const std::string& operation, Args args, Fetch fetch, Position position, Advance advance,
                  const std::function<void(const Page&)>& on_page)
{
    // The starting position is entered first, so a page that leads back to where the listing began
    // is caught as well.
    std::set<std::invoke_result_t<Position, const Args&>> seen{position(args)};
    for (;;) {
        const Page page = fetch(args);
        // The page is handed over before its continuation is checked, so the callback has already
        // seen the last good page when a malformed listing throws. An exception from the callback
        // ends the walk.
        on_page(page);
        if (!page.is_truncated)
            return;
        // The order matters: advance changes args, and only then is the new position recorded.
        // Starting from an empty token, pages that lead to "t1", "t2" and "t1" again fail after
        // the third, because the second insert of "t1" reports a duplicate.
        if (!advance(page, args) || !seen.insert(position(args)).second)
            throw ServiceError(operation, 200, "MalformedResponse",
                               "A truncated listing gave no way to its next page.", {});
    }
}

}  // namespace

// Takes everything from the headers, so it works for a HEAD, which has no body. Head, get and the
// check after a lost write all share it.
ObjectInfo object_info_from(const HttpResponse& response)
{
    ObjectInfo info;
    info.etag = response.header("etag");
    info.version_id = response.header("x-amz-version-id");
    info.size = parse_size(response.header("content-length"));
    info.last_modified = parse_http_time(response.header("last-modified"));
    info.delete_marker = response.header("x-amz-delete-marker") == "true";
    static constexpr std::string_view meta_prefix = "x-amz-meta-";
    // Metadata names are not known beforehand, so all headers are scanned. The rfind from position
    // 0 is a starts-with test: "x-amz-meta-owner" is stored as "owner". The comparison is
    // case-sensitive and so counts on lower-case header names.
    for (const auto& [name, value] : response.headers) {
        if (name.rfind(meta_prefix, 0) == 0)
            info.metadata[name.substr(meta_prefix.size())] = value;
    }
    ContentHeaders& content = info.content;
    content.content_type = header_if_present(response, "content-type");
    content.cache_control = header_if_present(response, "cache-control");
    content.content_disposition = header_if_present(response, "content-disposition");
    content.content_encoding = header_if_present(response, "content-encoding");
    content.content_language = header_if_present(response, "content-language");
    content.expires = header_if_present(response, "expires");
    content.server_side_encryption = header_if_present(response, "x-amz-server-side-encryption");
    content.sse_kms_key_id = header_if_present(response, "x-amz-server-side-encryption-aws-kms-key-id");
    // Three states are kept: no header leaves the field unset, "true" sets it to true, and another
    // value sets it to false.
    if (const auto enabled = header_if_present(response, "x-amz-server-side-encryption-bucket-key-enabled"))
        content.bucket_key_enabled = *enabled == "true";
    return info;
}

ListBucketsResult S3Client::list_buckets(const CallOptions& options) const
{
    S3Call call{"ListBuckets", "GET"};
    return parse_list_buckets(m_->execute(call, options).body);
}

// Fetches a single page. The caller either passes the token on by hand or leaves that to
// list_objects_v2_pages.
ListObjectsV2Page S3Client::list_objects_v2(const ListObjectsV2Args& args, const CallOptions& options) const
{
    S3Call call = listing_call("ListObjectsV2", {"list-type", "2"}, args,
                               {{"start-after", args.start_after}, {"continuation-token", args.continuation_token}});
    return parse_list_objects_v2(m_->execute(call, options).body);
}

// Takes args by value because the walk moves the token forward in its own copy. Only the token
// changes, so a start_after from the caller is repeated in each request.
void S3Client::list_objects_v2_pages(ListObjectsV2Args args,
                                     const std::function<void(const ListObjectsV2Page&)>& on_page,
                                     const CallOptions& options) const
{
    follow_pages<ListObjectsV2Page>(
        "ListObjectsV2", std::move(args), [&](const ListObjectsV2Args& at) { return list_objects_v2(at, options); },
        [](const ListObjectsV2Args& at) { return at.continuation_token; },
        [](const ListObjectsV2Page& page, ListObjectsV2Args& at) {
            // Reached only for a truncated page. An empty token would start the listing over, so
            // it is reported as "no way on" and follow_pages throws.
            at.continuation_token = page.next_continuation_token;
            return !at.continuation_token.empty();
        },
        on_page);
}

ListObjectVersionsPage S3Client::list_object_versions(const ListObjectVersionsArgs& args,
                                                      const CallOptions& options) const
{
    S3Call call = listing_call("ListObjectVersions", {"versions", ""}, args,
                               {{"key-marker", args.key_marker}, {"version-id-marker", args.version_id_marker}});
    return parse_list_object_versions(m_->execute(call, options).body);
}

void S3Client::list_object_versions_pages(ListObjectVersionsArgs args,
                                          const std::function<void(const ListObjectVersionsPage&)>& on_page,
                                          const CallOptions& options) const
{
    follow_pages<ListObjectVersionsPage>(
        "ListObjectVersions", std::move(args),
        [&](const ListObjectVersionsArgs& at) { return list_object_versions(at, options); },
        [](const ListObjectVersionsArgs& at) { return std::pair(at.key_marker, at.version_id_marker); },
        [](const ListObjectVersionsPage& page, ListObjectVersionsArgs& at) {
            // Both markers make up the position, since the versions of one key can spread over
            // several pages: ("a.txt", "v3") followed by ("a.txt", "v7") is progress, not a loop.
            // Only the key marker must be non-empty; an empty version marker is simply not sent.
            at.key_marker = page.next_key_marker;
            at.version_id_marker = page.next_version_id_marker;
            return !at.key_marker.empty();
        },
        on_page);
}

// A missing object surfaces here as the ServiceError from execute, unlike in
// Members::current_object, which turns it into nullopt.
ObjectInfo S3Client::head_object(const HeadObjectArgs& args, const CallOptions& options) const
{
    args.validate();
    S3Call call{"HeadObject", "HEAD", args.bucket, args.key};
    add_if_set(call.query, "versionId", args.version_id);
    if (!args.if_match.empty())
        call.headers.emplace_back("if-match", args.if_match);
    return object_info_from(m_->execute(call, options));
}

// Holds the whole body in memory; for large objects the overload with a sink avoids that.
GetObjectResult S3Client::get_object(const GetObjectArgs& args, const CallOptions& options) const
{
    S3Call call = get_call(args);
    HttpResponse response = m_->execute(call, options);
    GetObjectResult result = get_result(response);
    // The body is moved out last, after get_result has read the headers, which spares a copy of
    // the content.
    result.body = std::move(response.body);
    return result;
}

GetObjectResult S3Client::get_object(const GetObjectArgs& args, ResponseSink& sink, const CallOptions& options) const
{
    S3Call call = get_call(args);
    // The call only borrows the sink, which must stay alive until execute returns. The content
    // goes there, so the body of the returned result is never filled in here.
    call.sink = &sink;
    return get_result(m_->execute(call, options));
}

TagSet S3Client::get_object_tagging(const GetObjectTaggingArgs& args, const CallOptions& options) const
{
    args.validate();
    // "tagging" is a bare flag that turns a plain object GET into a request for its tags; the
    // version id is appended after it when one is given.
    S3Call call{"GetObjectTagging", "GET", args.bucket, args.key, {{"tagging", ""}}};
    add_if_set(call.query, "versionId", args.version_id);
    return parse_tagging(m_->execute(call, options).body);
}

}  // namespace cvn::s3
