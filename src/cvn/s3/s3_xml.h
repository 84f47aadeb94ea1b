// The XML bodies of S3: answers become fields (parsed with QXmlStreamReader),
// and the few request bodies are built here. Malformed answers throw ServiceError
// with the code "MalformedResponse".
#pragma once

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_operations.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvn::s3 {

// The fields of an <Error> document.
struct ErrorBody {
    std::string code{};
    std::string message{};
    std::string request_id{};
};

// The error of a body whose root element is <Error>; nothing for any other body.
std::optional<ErrorBody> parse_error(std::string_view xml);

ListBucketsResult parse_list_buckets(std::string_view xml);
// Keys, prefixes and markers are decoded only when the answer says <EncodingType>url.
ListObjectsV2Page parse_list_objects_v2(std::string_view xml);
ListObjectVersionsPage parse_list_object_versions(std::string_view xml);
TagSet parse_tagging(std::string_view xml);
std::string parse_upload_id(std::string_view xml);
ListMultipartUploadsPage parse_list_multipart_uploads(std::string_view xml);
// <CopyObjectResult> and <CopyPartResult>.
CopyObjectResult parse_copy_result(std::string_view xml);
// <CompleteMultipartUploadResult>: its ETag.
std::string parse_complete_multipart(std::string_view xml);
// Deleted keys, and the per-key <Error> entries.
struct DeleteObjectsAnswer {
    std::vector<ObjectIdentifier> deleted{};
    std::vector<DeleteFailure> failures{};
};
DeleteObjectsAnswer parse_delete_objects(std::string_view xml);

std::string build_delete_objects(const std::vector<ObjectIdentifier>& objects);
std::string build_complete_multipart(const std::vector<CompletedPart>& parts);

// S3 times ("2013-05-24T00:00:00.000Z" in XML, RFC 1123 in headers), as UTC.
QDateTime parse_iso_time(std::string_view text);
QDateTime parse_http_time(std::string_view text);

// A size field or header ("Size", "Content-Length"); empty gives 0. Anything
// but decimal digits, or a size past 2^63 - 1, throws MalformedResponse.
std::uint64_t parse_size(const std::string& text);

}  // namespace cvn::s3
