// Settling a conditional write whose answer was lost, from the object's state
// read afterwards: pure functions, so each case can be checked on its own.
#pragma once

#include "cvn/s3/s3_operations.h"

#include <optional>
#include <string>
#include <vector>

namespace cvn::s3 {

enum class LostWrite {
    applied,      // the service holds what we sent: report success, send nothing more
    not_applied,  // the object is as before: the write may be sent again
    conflict,     // someone else changed it: the condition would have failed
};

// ETags compared without quotes and case.
bool same_etag(std::string_view a, std::string_view b);

// `current` is the object now (none when absent); `sent_etag` the ETag our body
// makes. Create-only when `if_match` is empty, else replace-only of that ETag.
LostWrite judge_lost_put(const std::optional<ObjectInfo>& current, std::string_view sent_etag,
                         std::string_view if_match);
LostWrite judge_lost_delete(const std::optional<ObjectInfo>& current, std::string_view if_match);

// The ETag S3 gives a multipart object: the MD5 of the parts' binary MD5s, "-", the count.
// Empty when a part's ETag is not an MD5.
std::string multipart_etag(const std::vector<CompletedPart>& parts);

}  // namespace cvn::s3
