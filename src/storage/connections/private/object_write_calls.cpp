/*
 * Builds S3 call options from an operation context, which must outlive them because the poll
 * refers to it, and recognises refused write conditions.
 */
#include "storage/connections/private/object_write_calls.h"

namespace cvn {

s3::CallOptions write_call_options(const OperationContext& context)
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

}  // namespace cvn
