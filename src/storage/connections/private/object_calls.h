// What a connection's reads and writes share: the per-call options from a
// context, the one place their failures become fixed texts, and the test for
// a refused write condition.
#pragma once

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/connection_error.h"
#include "storage/operation_context.h"

#include <exception>

namespace cvn {

// Cancels a request in flight through the context's flag and its poll.
s3::CallOptions call_options(const OperationContext& context);

// 412, "PreconditionFailed", 409 or "ConditionalRequestConflict": another
// writer got there first.
bool is_refused_condition(const s3::ServiceError& error);

// safe_error's fixed text for the failure, as a ConnectionError.
[[noreturn]] void throw_safe(const std::exception_ptr& failure);

// Runs an operation so that only CloudWriteError, ConnectionError and
// OperationCancelled leave it; everything else goes through safe_error.
template <typename Operation>
auto fixed_failures(const Operation& operation)
{
    try {
        return operation();
    } catch (const CloudWriteError&) {
        throw;
    } catch (const ConnectionError&) {
        throw;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const s3::TransferCancelled&) {
        throw OperationCancelled();
    } catch (...) {
        throw_safe(std::current_exception());
    }
}

}  // namespace cvn
