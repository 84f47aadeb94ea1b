#include "app/leftover_cleanup_worker.h"

namespace cvn {

LeftoverCleanupWorker::LeftoverCleanupWorker(cloud::AccountSettings account, cloud::LeftoverLimits limits,
                                             QObject* parent)
    : Job(QString(), parent)
    , account_(std::move(account))
    , limits_(limits)
{
}

void LeftoverCleanupWorker::work()
{
    notice_ = cloud::leftover_cleanup_notice(cloud::clean_up_leftovers(account_, cancel_flag(), limits_));
}

void LeftoverCleanupWorker::report_end(const JobEnd& end)
{
    Q_EMIT cleaned(end.succeeded() ? notice_ : cloud::leftover_cleanup_notice({0, 1}));
}

}  // namespace cvn
