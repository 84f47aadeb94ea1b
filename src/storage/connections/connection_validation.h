// The check of a connection's settings before anything is saved or sent.
#pragma once

#include "storage/connections/connection_fields.h"

namespace cvn {

// The longest connection name, in code points (an emoji is one, a combining
// mark one more), as validation counts it.
inline constexpr qsizetype CONNECTION_NAME_MAX_LENGTH = 100;

// Only the metadata fields, trimmed and normalised: an S3-compatible kind
// with `region`, `prefix` (without surrounding "/") and, for B2,
// `all_buckets`; an OAuth kind with `access_mode` "read_only". Throws
// ConnectionError with the first rule that fails.
ConnectionFields validate_connection(const ConnectionFields& settings, const ConnectionSecrets& secrets);

}  // namespace cvn
