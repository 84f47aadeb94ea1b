// How a job tells the failures of the built-in cloud apart.
#pragma once

#include "cvn/job.h"

#include <exception>

namespace cvn::cloud {

// connection for an unreachable service (is_connection_error); cancelled for
// the client's own cancel; refused for a service that refused the request's
// credentials or rights (401, 403); otherwise the records layer's kind.
JobErrorKind job_error_kind(const std::exception& error);

}  // namespace cvn::cloud
