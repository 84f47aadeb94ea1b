// Multipart uploads: create, UploadPart, UploadPartCopy, complete and abort.
#include "support/s3/s3_test_router.h"

#include <cstdlib>

namespace cvn::test::s3 {
namespace {

// Accepts digits only, at most five of them, which keeps the value well inside an int for atoi. A
// sign, a blank or a missing parameter is refused.
int part_number(const S3Request& request)
{
    const std::string text = request.param("partNumber");
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        throw S3Error(400, "InvalidArgument", "Part number must be an integer between 1 and 10000, inclusive");
    return std::atoi(text.c_str());
}

}  // namespace

// The attributes come with this request and are handed over now, because the later part and
// complete requests do not pass them on.
S3Answer S3Router::create_upload(const S3Request& request)
{
    const std::string id = store_.create_upload(request.bucket, request.key, attributes_from(request));
    XmlWriter xml("InitiateMultipartUploadResult");
    xml.leaf("Bucket", request.bucket).leaf("Key", request.key).leaf("UploadId", id);
    return S3Answer::xml(xml.finish());
}

// The body goes to the store as the shared pointer of the request. The client needs the returned
// ETag, as it must list it again when completing the upload.
S3Answer S3Router::upload_part(const S3Request& request)
{
    const std::string etag =
        store_.put_part(request.bucket, request.key, request.param("uploadId"), part_number(request), request.body);
    S3Answer answer = S3Answer::empty(200);
    answer.headers.emplace_back("ETag", etag);
    return answer;
}

// Works like upload_part, but takes the bytes from a stored version, whole or in a range, and
// reports the ETag in an XML document instead of a header.
S3Answer S3Router::upload_part_copy(const S3Request& request)
{
    std::string source_bucket;
    const Version source = copy_source(request, source_bucket);
    std::size_t first = 0;
    std::size_t length = source.data->size();
    if (request.has_header("x-amz-copy-source-range")) {
        const std::string range = request.header("x-amz-copy-source-range");
        unsigned long long a = 0, b = 0;
        char end = 0;
        // The trailing %c catches leftovers: "bytes=5-9" fills two fields and passes, "bytes=5-9x"
        // fills three and is refused, as is the open form "bytes=5-".
        const bool parsed = std::sscanf(range.c_str(), "bytes=%llu-%llu%c", &a, &b, &end) == 2;
        // Unlike a GET range, which is cut to the object's end, a copy range must lie fully inside
        // the source.
        if (!parsed || b < a || b >= source.data->size())
            throw S3Error(400, "InvalidArgument", "Range specified is not valid for source object of size: "
                                                      + std::to_string(source.data->size()));
        first = a;
        // Both ends are inclusive: bytes=5-9 gives first 5 and length 5.
        length = b - a + 1;
    }
    // Checked after the range is applied, so a source above the limit can still be copied in
    // smaller pieces.
    if (length > options_.max_copy_size)
        throw S3Error(400, "InvalidRequest", "The specified copy range is larger than the maximum allowable size");
    auto data = std::make_shared<const std::string>(*source.data, first, length);
    const std::string etag =
        store_.put_part(request.bucket, request.key, request.param("uploadId"), part_number(request), std::move(data));
    XmlWriter xml("CopyPartResult");
    xml.leaf("LastModified", iso_date(Clock::now())).leaf("ETag", etag);
    S3Answer answer = S3Answer::xml(xml.finish());
    // The mode of the source bucket decides here, not that of the destination, since the id names
    // the version read.
    if (is_versioned(store_.mode(source_bucket)))
        answer.headers.emplace_back("x-amz-copy-source-version-id", source.version_id);
    return answer;
}

// Turns the part list of the client into number and ETag pairs, in document order, and leaves
// assembling and checking them to the store.
S3Answer S3Router::complete_upload(const S3Request& request)
{
    const XmlNode root = parse_xml(*request.body);
    if (root.name != "CompleteMultipartUpload")
        throw malformed_xml();
    std::vector<std::pair<int, std::string>> parts;
    for (const XmlNode& node : root.children) {
        if (node.name != "Part")
            continue;
        const std::string number = node.child_text("PartNumber");
        // The same digit rule as part_number(), but a bad number here is a fault of the document
        // and so reported as malformed XML.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
            throw malformed_xml();
        parts.emplace_back(std::atoi(number.c_str()), node.child_text("ETag"));
    }
    // Write conditions apply when the object comes into being, so they are read from this request
    // and not from the one that created the upload.
    const WriteConditions conditions{request.header("if-match"), request.header("if-none-match")};
    const Version version = store_.complete_upload(request.bucket, request.key, request.param("uploadId"), parts,
                                                   conditions, options_.min_part_size);
    XmlWriter xml("CompleteMultipartUploadResult");
    xml.leaf("Location", "/" + request.bucket + "/" + request.key)
        .leaf("Bucket", request.bucket)
        .leaf("Key", request.key)
        .leaf("ETag", version.etag);
    S3Answer answer = S3Answer::xml(xml.finish());
    add_version_header(answer, request.bucket, version);
    return answer;
}

S3Answer S3Router::abort_upload(const S3Request& request)
{
    store_.abort_upload(request.bucket, request.key, request.param("uploadId"));
    return S3Answer::empty(204);
}

}  // namespace cvn::test::s3
