// The HTTP transport an OAuth drive's calls go through.
#pragma once

#include "cvn/s3/s3_http.h"

#include <memory>

namespace cvn {

struct ObjectClientOptions;

// The store's trust and address overrides, 10 s to connect and the options'
// idle limit; no proxy, no redirects followed.
std::unique_ptr<s3::HttpTransport> oauth_transport(const ObjectClientOptions& options);

}  // namespace cvn
