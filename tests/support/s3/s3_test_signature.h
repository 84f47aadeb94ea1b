// The S3 test server's own check of AWS Signature Version 4 (header form, service
// "s3"), written from the AWS documentation apart from the client's signer, so that
// each checks the other.
#pragma once

#include "support/s3/s3_test_wire.h"

#include <string>
#include <string_view>
#include <vector>

namespace cvn::test::s3 {

// What the signature covers, as the server received it.
struct SignedRequest {
    std::string method;
    std::string raw_path;   // still percent-encoded
    std::string raw_query;  // without "?"
    Fields headers;         // lower-case names
};

struct SigningKey {
    std::string key_id;
    std::string secret;
    std::string region;
};

// The canonical request over the listed (lower-case, sorted) headers, with the
// payload hash that x-amz-content-sha256 declares.
std::string canonical_request(const SignedRequest& request, const std::vector<std::string>& signed_headers,
                              const std::string& payload_hash);
// "AWS4-HMAC-SHA256\n<amz date>\n<scope>\n<hex SHA-256 of the canonical request>"
std::string string_to_sign(const std::string& amz_date, const std::string& scope,
                           const std::string& canonical);
// Hex HMAC of the string to sign under the key derived from secret, day (YYYYMMDD), region, service.
std::string signature(const std::string& secret, const std::string& day, const std::string& region,
                      const std::string& service, const std::string& to_sign);

// Throws S3Error (403 AccessDenied, InvalidAccessKeyId, SignatureDoesNotMatch,
// RequestTimeTooSkewed; 400 AuthorizationHeaderMalformed, InvalidRequest) unless the
// request carries a valid signature by `key`, dated within 15 minutes of `now`.
void verify_signature(const SignedRequest& request, const SigningKey& key, Clock::time_point now);

// Throws S3Error unless x-amz-content-sha256 is UNSIGNED-PAYLOAD or the body's hash.
void verify_payload_hash(const Fields& headers, std::string_view body);

}  // namespace cvn::test::s3
