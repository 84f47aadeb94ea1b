/*
 * Turns a parsed S3 request into an answer by choosing an operation from the path, the method and
 * the query parameters. handle() is the entry: route() picks the service, bucket or object level,
 * and the function for that level picks the operation, which works on the store. Failures travel
 * as S3Error from any depth and become an XML error answer in one place. Because sub-resources are
 * told apart by the mere presence of a parameter, the order of the tests decides which operation
 * wins.
 */
#include "support/s3/s3_test_router.h"

#include <algorithm>

namespace cvn::test::s3 {
namespace {

// Returns the first match, or null for none; the pointer is into `fields` and lives no longer than
// they do. The comparison is exact, which is why header names are asked for in lower case.
const std::string* find_field(const Fields& fields, std::string_view name)
{
    for (const auto& [key, value] : fields) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

// [[noreturn]] lets functions that return an S3Answer end with this call.
[[noreturn]] void not_allowed()
{
    throw S3Error(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
}

// Backblaze B2 has no write conditions: it refuses If-None-Match outright, and
// If-Match on PutObject, DeleteObject and completion; reads and the copy-source
// conditions keep theirs.
bool refused_by_b2(const S3Request& request)
{
    if (request.has_header("if-none-match"))
        return true;
    if (!request.has_header("if-match"))
        return false;
    // A POST with uploadId is the completion of a multipart upload. If-Match on a GET or HEAD
    // therefore passes.
    const bool completion = request.method == "POST" && request.has_param("uploadId");
    return request.method == "PUT" || request.method == "DELETE" || completion;
}

}  // namespace

// Needed beside param(), which gives "" both for a missing parameter and for a bare one such as
// "?versioning".
bool S3Request::has_param(std::string_view name) const
{
    return find_field(query, name) != nullptr;
}

std::string S3Request::param(std::string_view name) const
{
    const std::string* value = find_field(query, name);
    return value ? *value : std::string();
}

bool S3Request::has_header(std::string_view name) const
{
    return find_field(headers, name) != nullptr;
}

std::string S3Request::header(std::string_view name) const
{
    const std::string* value = find_field(headers, name);
    return value ? *value : std::string();
}

S3Answer S3Answer::xml(std::string document, int status)
{
    S3Answer answer;
    answer.status = status;
    // The length has to be read before the document is moved into the shared body on the next
    // line.
    answer.length = document.size();
    answer.body = std::make_shared<const std::string>(std::move(document));
    return answer;
}

S3Answer S3Answer::empty(int status)
{
    S3Answer answer;
    answer.status = status;
    answer.content_type.clear();
    return answer;
}

S3Router::S3Router(S3TestStore& store, const FaultPlan& faults, const S3TestServerOptions& options,
                   const std::atomic<int>& page_size)
    : store_(store)
    , faults_(faults)
    , options_(options)
    , page_size_(page_size)
{
}

// Only S3Error is turned into an answer here; any other exception passes on to the caller.
S3Answer S3Router::handle(const S3Request& request)
{
    try {
        return route(request);
    } catch (const S3Error& error) {
        return error_answer(error, request);
    }
}

S3Answer S3Router::error_answer(const S3Error& error, const S3Request& request) const
{
    S3Answer answer = S3Answer::xml(error_xml(error.code, error.what(), request.raw_path, request.request_id),
                                    error.status);
    // Replaces the whole header list with the one the error carries, so a throwing operation has
    // to attach its headers to the S3Error.
    answer.headers = error.headers;
    return answer;
}

// An empty bucket name means the service itself, and an empty key the bucket. The B2 check sits
// before that second split, so it covers bucket and object requests alike; the store is asked for
// the mode only when a refusable condition is present.
S3Answer S3Router::route(const S3Request& request)
{
    if (request.bucket.empty())
        return service(request);
    if (refused_by_b2(request) && store_.mode(request.bucket) == BucketMode::b2_like)
        throw S3Error(501, "NotImplemented", "A header you provided implies functionality that is not implemented");
    if (request.key.empty())
        return bucket(request);
    return object(request);
}

S3Answer S3Router::service(const S3Request& request)
{
    if (request.method != "GET")
        not_allowed();
    return list_buckets();
}

S3Answer S3Router::bucket(const S3Request& request)
{
    const std::string& method = request.method;
    if (method == "PUT") {
        if (request.has_param("versioning")) {
            const XmlNode config = parse_xml(*request.body);
            // Anything but "Enabled", "Suspended" included, is answered with 501 and leaves the
            // bucket as it was.
            if (config.child_text("Status") == "Enabled")
                store_.enable_versioning(request.bucket);
            else
                throw S3Error(501, "NotImplemented", "Only enabling versioning is supported by this server.");
            return S3Answer::empty(200);
        }
        return create_bucket(request);
    }
    if (method == "HEAD") {
        // The mode is not used: an S3Error out of this call is what keeps HEAD from answering 200.
        store_.mode(request.bucket);
        S3Answer answer = S3Answer::empty(200);
        answer.headers.emplace_back("x-amz-bucket-region", options_.region);
        return answer;
    }
    if (method == "DELETE") {
        store_.delete_bucket(request.bucket);
        return S3Answer::empty(204);
    }
    if (method == "POST" && request.has_param("delete"))
        return delete_objects(request);
    // From here on the method is GET, so the tests below look at parameters alone. A POST without
    // "delete" also ends here.
    if (method != "GET")
        not_allowed();
    if (request.has_param("location")) {
        store_.mode(request.bucket);
        XmlWriter xml("LocationConstraint");
        return S3Answer::xml(xml.finish());
    }
    if (request.has_param("versioning")) {
        const BucketMode mode = store_.mode(request.bucket);
        XmlWriter xml("VersioningConfiguration");
        // A bucket that isn't versioned gets the document without a Status element, rather than
        // one with another value.
        if (is_versioned(mode))
            xml.leaf("Status", "Enabled");
        return S3Answer::xml(xml.finish());
    }
    if (request.has_param("versions"))
        return list_versions(request);
    if (request.has_param("uploads"))
        return list_uploads(request);
    // Takes any GET not matched above, so a new sub-resource must be tested before this line or it
    // will be answered with an object listing.
    return list_objects(request);
}

S3Answer S3Router::object(const S3Request& request)
{
    const std::string& method = request.method;
    const bool in_upload = request.has_param("uploadId");
    if (method == "PUT") {
        // Either parameter marks a part upload, so a PUT that lacks one of the two reaches the
        // part handlers instead of overwriting the object.
        if (in_upload || request.has_param("partNumber"))
            return request.has_header("x-amz-copy-source") ? upload_part_copy(request) : upload_part(request);
        if (request.has_param("tagging"))
            return put_tagging(request);
        return request.has_header("x-amz-copy-source") ? copy_object(request) : put_object(request);
    }
    // HEAD skips both sub-resources and goes to get_object, which has to tell it from GET by the
    // request's method.
    if (method == "GET" || method == "HEAD") {
        if (method == "GET" && request.has_param("tagging"))
            return get_tagging(request);
        if (method == "GET" && in_upload)
            return list_parts(request);
        return get_object(request);
    }
    if (method == "DELETE") {
        if (in_upload)
            return abort_upload(request);
        if (request.has_param("tagging")) {
            // Deleting tags is setting an empty list. Without versionId the store receives an
            // empty version string.
            store_.set_tags(request.bucket, request.key, request.param("versionId"), {});
            return S3Answer::empty(204);
        }
        return delete_object(request);
    }
    if (method == "POST") {
        // "uploads" starts an upload and uploadId completes one; a POST with neither falls through
        // to the 405 below.
        if (request.has_param("uploads"))
            return create_upload(request);
        if (in_upload)
            return complete_upload(request);
    }
    not_allowed();
}

S3Answer S3Router::list_buckets()
{
    XmlWriter xml("ListAllMyBucketsResult");
    xml.open("Owner").leaf("ID", "cvn-test-owner").leaf("DisplayName", "cvn-test").close();
    xml.open("Buckets");
    for (const auto& [name, created] : store_.buckets())
        xml.open("Bucket").leaf("Name", name).leaf("CreationDate", iso_date(created)).close();
    return S3Answer::xml(xml.finish());
}

// The request body isn't read, so a location given there has no effect. Buckets made this way
// start unversioned, and PUT with "versioning" switches that on.
S3Answer S3Router::create_bucket(const S3Request& request)
{
    store_.create_bucket(request.bucket, BucketMode::unversioned);
    S3Answer answer = S3Answer::empty(200);
    answer.headers.emplace_back("Location", "/" + request.bucket);
    return answer;
}

// Gives 1000 when the parameter is absent and caps larger values: "5000" becomes 1000, while "0"
// stays 0 and callers must cope with it.
int S3Router::page_limit(const S3Request& request, std::string_view parameter) const
{
    int asked = 1000;
    if (request.has_param(parameter)) {
        const std::string text = request.param(parameter);
        // Nine digits reach at most 999999999, which fits a 32-bit int, so std::stoi below can't
        // overflow. Letting digits only through also refuses signs and blanks, such as "-1".
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
            throw S3Error(400, "InvalidArgument", "Provided " + std::string(parameter) + " not an integer or within integer range");
        asked = std::stoi(text);
    }
    return std::min(asked, 1000);
}

void S3Router::add_version_header(S3Answer& answer, const std::string& bucket, const Version& version) const
{
    // Answers for a bucket that isn't versioned carry no version header, even though the Version
    // passed in has an id field.
    if (is_versioned(store_.mode(bucket)))
        answer.headers.emplace_back("x-amz-version-id", version.version_id);
}

}  // namespace cvn::test::s3
