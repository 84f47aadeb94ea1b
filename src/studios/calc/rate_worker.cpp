#include "studios/calc/rate_worker.h"

#include "cvn/cloud/job_error_kinds.h"

namespace cvn::calc {

// An empty message: the tab shows its own "Network error" then.
RateWorker::RateWorker(RateFeed feed, QObject* parent)
    : Job(QString(), parent)
    , feed_(std::move(feed))
{
}

void RateWorker::work()
{
    set_ = fetch_rate_set(feed_, [this] { return isInterruptionRequested(); });
}

JobErrorKind RateWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

}  // namespace cvn::calc
