#include "app/leftover_cleanup_worker.h"

namespace cvn {

LeftoverCleanupWorker::LeftoverCleanupWorker(cloud::AccountSettings account,
                                             cloud::ConnectionUploadAbort connection_uploads,
                                             cloud::LeftoverLimits limits, QObject* parent)
    : Job(QString(), parent)
    , account_(std::move(account))
    , connection_uploads_(std::move(connection_uploads))
    , limits_(limits)
{
}

void LeftoverCleanupWorker::work()
{
    // Stands when the cleanup throws: it is a courtesy, so a failure of its
    // own, a cancel included, is one unfinished item.
    notice_ = cloud::leftover_cleanup_notice({0, 1});
    notice_ = cloud::leftover_cleanup_notice(cloud::clean_up_leftovers(account_, cancel_flag(), limits_, connection_uploads_));
}

}  // namespace cvn
