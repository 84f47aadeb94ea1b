/*
 * Sorts a caught failure by its type: a lost connection first, then a service answer of 401 or
 * 403, and the records layer decides the rest.
 */
#include "cvn/cloud/job_error_kinds.h"

#include "cvn/cloud/account_client.h"
#include "cvn/s3/s3_errors.h"

namespace cvn::cloud {
namespace {

constexpr int HTTP_UNAUTHORIZED = 401;
constexpr int HTTP_FORBIDDEN = 403;

}  // namespace

JobErrorKind job_error_kind(const std::exception& error)
{
    if (is_connection_error(error))
        return JobErrorKind::connection;
    if (const auto* service = dynamic_cast<const s3::ServiceError*>(&error);
        service && (service->http_status() == HTTP_UNAUTHORIZED || service->http_status() == HTTP_FORBIDDEN))
        return JobErrorKind::refused;
    // Qualified on purpose: the bare name would find this very function and recurse without end.
    return cvn::job_error_kind(error);
}

}  // namespace cvn::cloud
