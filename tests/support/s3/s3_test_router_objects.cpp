// Object operations: PutObject, CopyObject, GetObject/HeadObject, DeleteObject,
// DeleteObjects and tagging.
#include "support/s3/s3_test_router.h"

#include "support/s3/s3_test_crypto.h"

#include <array>

namespace cvn::test::s3 {
namespace {

// Upper bound on the Object elements in one DeleteObjects request; more are refused before a key
// is removed.
constexpr int MAX_DELETE_KEYS = 1000;

// Headers a write stores and reads echo, besides x-amz-meta-*.
constexpr std::array STORED_HEADERS = {
    "content-type", "content-encoding", "content-disposition", "cache-control", "content-language", "expires",
    "x-amz-server-side-encryption", "x-amz-server-side-encryption-aws-kms-key-id",
    "x-amz-server-side-encryption-bucket-key-enabled", "x-amz-storage-class"};

// Headers a PUT or copy answer echoes.
constexpr std::array ENCRYPTION_HEADERS = {"x-amz-server-side-encryption", "x-amz-server-side-encryption-aws-kms-key-id",
                                           "x-amz-server-side-encryption-bucket-key-enabled"};

// Lower case, as the header names in a request are; it is cut off for storage and put back by
// describe().
const std::string META_PREFIX = "x-amz-meta-";

// The header has the form of a query string: "a=1&b=2" gives the tags a=1 and b=2.
HeaderList parse_tags(const std::string& header)
{
    HeaderList tags;
    for (auto& [key, value] : parse_query(header, true))
        tags.emplace_back(std::move(key), std::move(value));
    return tags;
}

// Reads from the stored version rather than the request, so a copy also reports settings taken
// over from its source.
void echo_encryption(S3Answer& answer, const Version& version)
{
    for (const char* name : ENCRYPTION_HEADERS) {
        const auto it = version.attributes.headers.find(name);
        if (it != version.attributes.headers.end())
            answer.headers.emplace_back(name, it->second);
    }
}

struct ByteRange {
    std::size_t first = 0;
    std::size_t length = 0;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" within `size`; nullopt for a header S3 ignores
// (several ranges, another unit). Throws 416 InvalidRange when it cannot be satisfied.
std::optional<ByteRange> parse_range(const std::string& header, std::size_t size)
{
    const std::string unit = "bytes=";
    // A comma means several ranges. The caller answers nullopt with the whole object and status
    // 200.
    if (header.rfind(unit, 0) != 0 || header.find(',') != std::string::npos)
        return std::nullopt;
    const std::string spec = header.substr(unit.size());
    const auto dash = spec.find('-');
    // At most 18 digits, so stoull below can neither throw nor overflow 64 bits.
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::string first_text = spec.substr(0, dash == std::string::npos ? spec.size() : dash);
    const std::string last_text = dash == std::string::npos ? std::string() : spec.substr(dash + 1);
    // At least one side of the dash must be given, and each given side must be a number.
    if (dash == std::string::npos || (!first_text.empty() && !digits(first_text)) || (!last_text.empty() && !digits(last_text))
        || (first_text.empty() && last_text.empty()))
        return std::nullopt;
    const auto unsatisfiable = [&] {
        return S3Error(416, "InvalidRange", "The requested range is not satisfiable",
                       {{"Content-Range", "bytes */" + std::to_string(size)}});
    };
    // Suffix form, the last n bytes: with size 10, "bytes=-3" gives first 7 and length 3. A suffix
    // longer than the object yields all of it, while zero bytes or an empty object cannot be
    // satisfied.
    if (first_text.empty()) {
        const std::size_t suffix = std::stoull(last_text);
        if (suffix == 0 || size == 0)
            throw unsatisfiable();
        const std::size_t length = std::min(suffix, size);
        return ByteRange{size - length, length};
    }
    const std::size_t first = std::stoull(first_text);
    // This also covers the empty object, where even "bytes=0-" has no first byte. It makes size -
    // 1 below free of underflow.
    if (first >= size)
        throw unsatisfiable();
    std::size_t last = last_text.empty() ? size - 1 : std::stoull(last_text);
    // A reversed range such as "bytes=5-2" is ignored, not an error.
    if (last < first)
        return std::nullopt;
    // An end past the object is cut: with size 10, "bytes=4-99" gives first 4 and length 6.
    last = std::min(last, size - 1);
    return ByteRange{first, last - first + 1};
}

}  // namespace

// Picks out what is to be stored and ignores all other headers. Plain writes, copies and new
// uploads share it, so a header added to STORED_HEADERS is kept by all three.
ObjectAttributes attributes_from(const S3Request& request)
{
    ObjectAttributes attributes;
    for (const auto& [name, value] : request.headers) {
        // The name is stored without its prefix: x-amz-meta-color becomes color.
        if (name.rfind(META_PREFIX, 0) == 0)
            attributes.metadata[name.substr(META_PREFIX.size())] = value;
    }
    for (const char* name : STORED_HEADERS) {
        if (request.has_header(name))
            attributes.headers[name] = request.header(name);
    }
    if (request.has_header("x-amz-tagging"))
        attributes.tags = parse_tags(request.header("x-amz-tagging"));
    return attributes;
}

// Counterpart of attributes_from(): turns stored attributes back into headers.
void describe(S3Answer& answer, const Version& version)
{
    const auto& attributes = version.attributes;
    answer.headers.emplace_back("ETag", version.etag);
    answer.headers.emplace_back("Last-Modified", http_date(version.last_modified));
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    // The content type has a field of its own in the answer, so it is set there and skipped in the
    // loop below; otherwise it would be given twice.
    const auto type = attributes.headers.find("content-type");
    answer.content_type = type == attributes.headers.end() ? "binary/octet-stream" : type->second;
    for (const auto& [name, value] : attributes.headers) {
        if (name != "content-type")
            answer.headers.emplace_back(name, value);
    }
    for (const auto& [name, value] : attributes.metadata)
        answer.headers.emplace_back(META_PREFIX + name, value);
    // Only the number of tags is shown; the tags themselves are read through get_tagging().
    if (!attributes.tags.empty())
        answer.headers.emplace_back("x-amz-tagging-count", std::to_string(attributes.tags.size()));
}

S3Answer S3Router::put_object(const S3Request& request)
{
    // The header is optional here, unlike in delete_objects(). The check comes first, so a damaged
    // body never reaches the store.
    if (request.has_header("content-md5") && request.header("content-md5") != base64(md5(*request.body)))
        throw S3Error(400, "BadDigest", "The Content-MD5 you specified did not match what we received.");
    // Passed along with the data instead of being tested here, so that the store decides on the
    // write and its conditions in one call.
    const WriteConditions conditions{request.header("if-match"), request.header("if-none-match")};
    const Version version = store_.put(request.bucket, request.key, request.body, attributes_from(request), conditions);
    S3Answer answer = S3Answer::empty(200);
    answer.headers.emplace_back("ETag", version.etag);
    add_version_header(answer, request.bucket, version);
    echo_encryption(answer, version);
    return answer;
}

// Splits the header into bucket, key and optional version, reads that version and tests the source
// conditions. The bucket is handed back because callers need its mode for the version header.
Version S3Router::copy_source(const S3Request& request, std::string& source_bucket) const
{
    std::string raw = request.header("x-amz-copy-source");
    std::string version_id;
    // Looked for before decoding, so an encoded question mark within a key (%3F) is not taken for
    // the start of the version id. The 11 below is the length of "?versionId=".
    const auto question = raw.find("?versionId=");
    if (question != std::string::npos) {
        version_id = percent_decode(raw.substr(question + 11));
        raw.resize(question);
    }
    // Decoded before splitting, so a slash sent as %2F separates too. A leading slash is optional:
    // "/b/dir/k" and "b/dir/k" both give bucket b and key dir/k, as only the first slash splits.
    std::string path = percent_decode(raw);
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    const auto slash = path.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
        throw S3Error(400, "InvalidArgument", "Copy Source must mention the source bucket and key: sourcebucket/sourcekey");
    source_bucket = path.substr(0, slash);
    const Version source = store_.get(source_bucket, path.substr(slash + 1), version_id);
    const std::string if_match = request.header("x-amz-copy-source-if-match");
    // Quotes are removed on both sides, so a client may send the ETag with or without them.
    if (!if_match.empty() && unquoted(if_match) != unquoted(source.etag))
        throw S3Error(412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold");
    const std::string if_none_match = request.header("x-amz-copy-source-if-none-match");
    // A match is a 412 here, whereas get_object() answers the same case with 304.
    if (!if_none_match.empty() && unquoted(if_none_match) == unquoted(source.etag))
        throw S3Error(412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold");
    return source;
}

std::string S3Router::copy_destination_condition(const S3Request& request) const
{
    // On such a bucket the standard If-None-Match has no effect on a copy, since only the other
    // header is read.
    if (store_.mode(request.bucket) == BucketMode::r2_like)
        return request.header("cf-copy-destination-if-none-match");
    return request.header("if-none-match");
}

// Reads the source, merges its attributes with those of the request, and stores the result under
// the new key. Metadata and tags follow separate directives, so one can be replaced while the
// other is kept.
S3Answer S3Router::copy_object(const S3Request& request)
{
    std::string source_bucket;
    const Version source = copy_source(request, source_bucket);
    // The whole source counts here, whereas upload_part_copy() measures only the range it takes.
    if (source.data->size() > options_.max_copy_size)
        throw S3Error(400, "InvalidRequest",
                      "The specified copy source is larger than the maximum allowable size for a copy source: "
                          + std::to_string(options_.max_copy_size));
    const ObjectAttributes given = attributes_from(request);
    ObjectAttributes attributes = source.attributes;
    // Replacing drops all stored headers of the source, content type and encryption included, and
    // not just its metadata.
    if (request.header("x-amz-metadata-directive") == "REPLACE") {
        attributes.metadata = given.metadata;
        attributes.headers = given.headers;
    } else {
        // Even when attributes are kept, encryption headers in the request win over those of the
        // source.
        for (const char* name : ENCRYPTION_HEADERS) {
            const auto it = given.headers.find(name);
            if (it != given.headers.end())
                attributes.headers[name] = it->second;
        }
    }
    if (request.header("x-amz-tagging-directive") == "REPLACE")
        attributes.tags = given.tags;
    const WriteConditions conditions{request.header("if-match"), copy_destination_condition(request)};
    // Hands on the shared pointer of the source, so no bytes are duplicated at this point.
    const Version copy = store_.put(request.bucket, request.key, source.data, std::move(attributes), conditions);

    XmlWriter xml("CopyObjectResult");
    xml.leaf("LastModified", iso_date(copy.last_modified)).leaf("ETag", copy.etag);
    S3Answer answer = S3Answer::xml(xml.finish());
    add_version_header(answer, request.bucket, copy);
    if (is_versioned(store_.mode(source_bucket)))
        answer.headers.emplace_back("x-amz-copy-source-version-id", source.version_id);
    echo_encryption(answer, copy);
    return answer;
}

// Conditions come before the range, so a failed one is answered without looking at the range
// header.
S3Answer S3Router::get_object(const S3Request& request)
{
    const Version version = store_.get(request.bucket, request.key, request.param("versionId"));
    const std::string if_match = request.header("if-match");
    // An asterisk accepts any existing version, and one exists if store_.get() returned.
    if (!if_match.empty() && if_match != "*" && unquoted(if_match) != unquoted(version.etag))
        throw S3Error(412, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold");
    const std::string if_none_match = request.header("if-none-match");
    // A 304 has no body and carries just the ETag.
    if (!if_none_match.empty() && (if_none_match == "*" || unquoted(if_none_match) == unquoted(version.etag))) {
        S3Answer answer = S3Answer::empty(304);
        answer.headers.emplace_back("ETag", version.etag);
        return answer;
    }

    S3Answer answer;
    describe(answer, version);
    add_version_header(answer, request.bucket, version);
    answer.body = version.data;
    // By default the whole object is sent; a usable range below narrows offset and length and
    // leaves the body itself untouched.
    answer.length = version.data->size();
    if (request.has_header("range")) {
        if (const auto range = parse_range(request.header("range"), version.data->size())) {
            answer.status = 206;
            answer.offset = range->first;
            answer.length = range->length;
            // The last position is inclusive: first 4 and length 6 of 10 bytes give "bytes
            // 4-9/10".
            answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-"
                                            + std::to_string(range->first + range->length - 1) + "/"
                                            + std::to_string(version.data->size()));
        }
    }
    return answer;
}

// The headers depend on what the store reports: whether a delete marker was involved, and which
// version id if there is one.
S3Answer S3Router::delete_object(const S3Request& request)
{
    const auto removal = store_.remove(request.bucket, request.key, request.param("versionId"), request.header("if-match"));
    S3Answer answer = S3Answer::empty(204);
    if (removal.delete_marker)
        answer.headers.emplace_back("x-amz-delete-marker", "true");
    if (!removal.version_id.empty())
        answer.headers.emplace_back("x-amz-version-id", removal.version_id);
    return answer;
}

// Keys are handled one by one, and a failing key becomes an Error element while the others go on.
// The answer is therefore a 200 even if every key failed.
S3Answer S3Router::delete_objects(const S3Request& request)
{
    if (!request.has_header("content-md5"))
        throw S3Error(400, "InvalidRequest", "Missing required header for this request: Content-Md5");
    // The checksum is verified before parsing, so nothing is deleted on the strength of a damaged
    // list.
    if (request.header("content-md5") != base64(md5(*request.body)))
        throw S3Error(400, "BadDigest", "The Content-MD5 you specified did not match what we received.");
    store_.mode(request.bucket);
    const XmlNode root = parse_xml(*request.body);
    if (root.name != "Delete")
        throw malformed_xml();
    // The pointers refer to nodes inside root, which must outlive this list.
    std::vector<const XmlNode*> objects;
    for (const XmlNode& node : root.children) {
        if (node.name == "Object")
            objects.push_back(&node);
    }
    // Checked before the loop, so an oversized list is refused as a whole instead of being carried
    // out in part.
    if (objects.empty() || objects.size() > MAX_DELETE_KEYS)
        throw malformed_xml();
    const bool quiet = root.child_text("Quiet") == "true";

    XmlWriter xml("DeleteResult");
    for (const XmlNode* object : objects) {
        const std::string key = object->child_text("Key");
        const std::string version_id = object->child_text("VersionId");
        // A planned fault is looked up first and skips the removal, so the key reported as failed
        // is still in the store.
        std::optional<std::pair<std::string, std::string>> failure = faults_.delete_key_error(request.bucket, key);
        S3TestStore::Removal removal;
        if (!failure) {
            try {
                // The empty last argument means no If-Match, as this request has no condition for
                // single keys.
                removal = store_.remove(request.bucket, key, version_id, {});
            } catch (const S3Error& error) {
                failure = std::make_pair(error.code, std::string(error.what()));
            }
        }
        if (failure) {
            xml.open("Error").leaf("Key", key);
            if (!version_id.empty())
                xml.leaf("VersionId", version_id);
            xml.leaf("Code", failure->first).leaf("Message", failure->second).close();
            continue;
        }
        // Quiet mode hides successes only; the errors above are reported either way.
        if (quiet)
            continue;
        xml.open("Deleted").leaf("Key", key);
        if (!version_id.empty())
            xml.leaf("VersionId", version_id);
        // Here the id comes from the store's result, while VersionId above repeats what the client
        // asked for.
        if (removal.delete_marker) {
            xml.leaf("DeleteMarker", "true");
            xml.leaf("DeleteMarkerVersionId", removal.version_id);
        }
        xml.close();
    }
    return S3Answer::xml(xml.finish());
}

// Without a versionId parameter an empty id is passed on. An object without tags gives an empty
// TagSet, not an error.
S3Answer S3Router::get_tagging(const S3Request& request)
{
    const Version version = store_.get(request.bucket, request.key, request.param("versionId"));
    XmlWriter xml("Tagging");
    xml.open("TagSet");
    for (const auto& [key, value] : version.attributes.tags)
        xml.open("Tag").leaf("Key", key).leaf("Value", value).close();
    S3Answer answer = S3Answer::xml(xml.finish());
    add_version_header(answer, request.bucket, version);
    return answer;
}

// Passes on a complete new list of tags. Without a TagSet element the list is empty.
S3Answer S3Router::put_tagging(const S3Request& request)
{
    const XmlNode root = parse_xml(*request.body);
    HeaderList tags;
    if (const XmlNode* set = root.child("TagSet")) {
        for (const XmlNode& tag : set->children)
            tags.emplace_back(tag.child_text("Key"), tag.child_text("Value"));
    }
    store_.set_tags(request.bucket, request.key, request.param("versionId"), std::move(tags));
    return S3Answer::empty(200);
}

}  // namespace cvn::test::s3
