// What HeadObject told of the object a user opened for editing. Only the ETag
// and the version id are compared; the rest is carried over to the object
// that replaces it.
#pragma once

#include "cvn/s3/s3_operations.h"

#include <optional>
#include <string>

namespace cvn {

struct EditFingerprint {
    std::optional<std::string> etag{};
    std::optional<std::string> version_id{};
    std::optional<std::uint64_t> content_length{};
    std::optional<s3::Metadata> metadata{};
    // ContentType, CacheControl, ContentDisposition, ContentEncoding,
    // ContentLanguage, Expires, ServerSideEncryption, SSEKMSKeyId, BucketKeyEnabled.
    s3::ContentHeaders content{};

    friend bool operator==(const EditFingerprint&, const EditFingerprint&) = default;
};

}  // namespace cvn
