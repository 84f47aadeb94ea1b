/*
 * Turns an operation context into cancellation and progress for S3 requests, and turns failures
 * into errors fit to show. The option and body callbacks hold the context by reference, so it must
 * outlive the requests that use them.
 */
#include "storage/connections/private/object_calls.h"

#include "cvn/s3/activity_reader.h"
#include "storage/connections/safe_error.h"

#include <algorithm>

namespace cvn {

s3::CallOptions call_options(const OperationContext& context)
{
    s3::CallOptions options;
    options.cancelled = context.cancel_flag;
    if (context.cancelled)
        options.stop_requested = [&context] { return context.is_cancelled(); };
    return options;
}

std::shared_ptr<s3::RequestBody> reported_body(std::shared_ptr<s3::RequestBody> body, const OperationContext& context)
{
    // With neither progress nor a cancel poll there is nothing to call, so the body goes out
    // unwrapped.
    if (!context.progress && !context.cancelled)
        return body;
    const auto whole = qint64(body->size());
    // Shared, so copies of the callback add to one count.
    auto read = std::make_shared<qint64>(0);
    return std::make_shared<s3::ActivityReader>(std::move(body), [&context, whole, read](std::uint64_t bytes) {
        *read += qint64(bytes);
        // Bytes read twice count twice: 60 of 100 read, then all 100 again, makes 160 and is
        // reported as 100.
        context.report(std::min(*read, whole), whole);
        context.throw_if_cancelled();
    });
}

bool is_refused_condition(const s3::ServiceError& error)
{
    return error.is_precondition_failure() || error.http_status() == 409;
}

void throw_safe(const std::exception_ptr& failure)
{
    const auto as_connection_error = [](const SafeError& safe) {
        return ConnectionError(safe.message, safe.status, safe.fault);
    };
    try {
        // Rethrown to recover the exception's type, which the pointer alone does not show.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // A local file that could not be read or written is this machine's
        // failure, not the connection's: it keeps its text, and the
        // connection its status.
        if (!is_service_failure(error))
            throw;
        throw as_connection_error(safe_error(error));
    } catch (...) {
        throw as_connection_error(safe_error(failure));
    }
}

}  // namespace cvn
