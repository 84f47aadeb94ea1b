// AWS Signature Version 4 for S3, as plain functions of their inputs (the time
// included), so they can be checked against published vectors.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::s3 {

// The payload hash of a request without a body, and the marker for streamed bodies.
inline constexpr std::string_view EMPTY_PAYLOAD_SHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline constexpr std::string_view UNSIGNED_PAYLOAD = "UNSIGNED-PAYLOAD";

using QueryParams = std::vector<std::pair<std::string, std::string>>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// RFC 3986 percent-encoding: unreserved characters stay, every other byte becomes %XX
// (upper-case hex). "/" stays only when keep_slash is set.
std::string uri_encode(std::string_view text, bool keep_slash = false);

// "/<bucket>/<key>" with each segment encoded once; "/" for neither, "/<bucket>" for no key.
// The same text goes into the URL and into the canonical request.
std::string object_path(std::string_view bucket, std::string_view key);

// "k1=v1&k2=v2", names and values encoded, sorted, "=" present even for empty values.
std::string canonical_query(const QueryParams& query);

std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw bytes

// "20130524T000000Z" and "20130524".
struct SigningTime {
    std::string amz_date{};
    std::string date{};
};
SigningTime signing_time(std::chrono::system_clock::time_point when);

struct SigningRequest {
    std::string method{};
    std::string encoded_path{};  // as object_path() gives it
    QueryParams query{};
    Headers headers{};            // every header to sign, "host" and "x-amz-*" among them
    std::string payload_hash{};   // hex SHA-256, EMPTY_PAYLOAD_SHA256 or UNSIGNED_PAYLOAD
};

struct Credentials {
    std::string key_id{};
    std::string secret{};
    std::string session_token{};  // empty when none
};

// Header names lower-case and sorted, joined by ";".
std::string signed_header_names(const Headers& headers);
std::string canonical_request(const SigningRequest& request);
std::string credential_scope(const SigningTime& time, std::string_view region, std::string_view service = "s3");
std::string string_to_sign(const SigningTime& time, std::string_view scope, std::string_view canonical_request);
std::string signing_key(std::string_view secret, const SigningTime& time, std::string_view region,
                        std::string_view service = "s3");
std::string signature(std::string_view signing_key, std::string_view string_to_sign);
// "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=...".
std::string authorization_header(const SigningRequest& request, const Credentials& credentials,
                                 std::string_view region, const SigningTime& time);

}  // namespace cvn::s3
