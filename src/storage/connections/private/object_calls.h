// What a connection's reads and writes share: the per-call options from a
// context, the reported upload body, the one place their failures become fixed texts, and the test for
// a refused write condition.
#pragma once

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/connection_error.h"
#include "storage/operation_context.h"

#include <exception>
#include <memory>

namespace cvn {

// Cancels a request in flight through the context's flag and its poll.
s3::CallOptions call_options(const OperationContext& context);

// The upload body reporting what was read, capped at the file's size; a
// cancel asked for stops the request at its next read.
std::shared_ptr<s3::RequestBody> reported_body(std::shared_ptr<s3::RequestBody> body, const OperationContext& context);

// 412, "PreconditionFailed", 409 or "ConditionalRequestConflict": another
// writer got there first.
bool is_refused_condition(const s3::ServiceError& error);

// safe_error's fixed text for a service failure, as a ConnectionError; a
// failure of this machine (a local file) as it is.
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
