// Digests and encodings the S3 test server needs, on OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace cvn::test::s3 {

std::string md5(std::string_view data);     // 16 raw bytes
std::string sha256(std::string_view data);  // 32 raw bytes
std::string hmac_sha256(std::string_view key, std::string_view data);  // 32 raw bytes
std::string hex(std::string_view bytes);    // lower-case
std::string base64(std::string_view bytes);
// Empty when the text is not base64.
std::string from_base64(std::string_view text);

}  // namespace cvn::test::s3
