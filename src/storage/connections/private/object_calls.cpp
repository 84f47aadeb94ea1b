#include "storage/connections/private/object_calls.h"

#include "storage/connections/safe_error.h"

namespace cvn {

s3::CallOptions call_options(const OperationContext& context)
{
    s3::CallOptions options;
    options.cancelled = context.cancel_flag;
    if (context.cancelled)
        options.stop_requested = [&context] { return context.is_cancelled(); };
    return options;
}

bool is_refused_condition(const s3::ServiceError& error)
{
    return error.is_precondition_failure() || error.http_status() == 409;
}

void throw_safe(const std::exception_ptr& failure)
{
    const SafeError safe = safe_error(failure);
    throw ConnectionError(safe.message, safe.status, safe.fault);
}

}  // namespace cvn
