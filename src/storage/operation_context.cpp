/*
 * Joins two ways to cancel, a flag and a callback, either of which is enough. Each check asks them
 * anew, as no answer is kept.
 */
#include "storage/operation_context.h"

namespace cvn {

OperationCancelled::OperationCancelled()
    : CancelledError(QStringLiteral("Cancelled"))
{
}

OperationCancelled::OperationCancelled(const QString& message)
    : CancelledError(message)
{
}

OperationContext OperationContext::watching(const std::atomic_bool& flag)
{
    OperationContext context;
    context.cancel_flag = &flag;
    return context;
}

bool OperationContext::is_cancelled() const
{
    // A set flag ends the test before the callback runs; a null flag or an empty callback counts
    // as not cancelled.
    return (cancel_flag && cancel_flag->load()) || (cancelled && cancelled());
}

void OperationContext::throw_if_cancelled() const
{
    if (is_cancelled())
        throw OperationCancelled();
}

void OperationContext::report(qint64 done, qint64 total) const
{
    if (progress)
        progress(done, total);
}

}  // namespace cvn
