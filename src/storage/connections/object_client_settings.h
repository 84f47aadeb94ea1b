// How the S3 client of a named connection is set up, from its entry and keys.
#pragma once

#include "cvn/s3/s3_client.h"
#include "storage/connections/connection_fields.h"
#include "storage/connections/oauth/oauth_options.h"
#include "storage/connections/object_write_limits.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

namespace cvn {

// Trust and address overrides for the clients of every connection of one
// store. The program passes none; tests reach their loopback servers by them.
struct ObjectClientOptions {
    std::string ca_file{};
    std::vector<s3::ResolveOverride> resolve{};
    // Lowered by tests to reach multipart uploads with small files.
    UploadLimits upload_limits{};
    // The deletion time a Trash record names; none is the system clock.
    std::function<QDateTime()> clock{};
    // The OAuth drives' addresses, browser and waits.
    OAuthOptions oauth{};
};

// The entry's endpoint (for Amazon S3 without one, the region's AWS endpoint)
// and region, the keys with the session token only when it is not empty, and
// the named-connection limits: 3 tries, 10 s to connect, 30 s without a byte.
s3::S3ClientSettings object_client_settings(const ConnectionFields& entry, const ConnectionSecrets& credentials,
                                            const ObjectClientOptions& options = {});

}  // namespace cvn
