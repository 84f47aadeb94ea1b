// The built-in cloud's providers end a cancelled call with their own
// OperationCancelled, whichever request the client was waiting on.
#pragma once

#include "cvn/s3/s3_errors.h"
#include "storage/operation_context.h"

namespace cvn {

// Runs `call`; the client's cancel becomes OperationCancelled, which keeps the
// word of an upload that the cancel could not remove.
template <typename Call>
auto cancelled_as_provider(const Call& call)
{
    try {
        return call();
    } catch (const s3::UploadLeftOpen& left) {
        throw OperationCancelled(left.message());
    } catch (const s3::TransferCancelled&) {
        throw OperationCancelled();
    }
}

}  // namespace cvn
