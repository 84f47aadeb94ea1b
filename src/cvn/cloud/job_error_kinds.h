// How a job tells the failures of the built-in cloud apart.
#pragma once

#include "cvn/job.h"

#include <exception>

namespace cvn::cloud {

// connection for an unreachable service (is_connection_error); refused for a
// service that refused the request's credentials or rights (401, 403);
// otherwise the records layer's kind (the client's TransferCancelled is a
// CancelledError, so cancelled).
JobErrorKind job_error_kind(const std::exception& error);

}  // namespace cvn::cloud
