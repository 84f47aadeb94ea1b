#include "storage/operation_context.h"

namespace cvn {

OperationCancelled::OperationCancelled()
    : CancelledError(QStringLiteral("Cancelled"))
{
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
