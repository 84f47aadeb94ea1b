#include "app/leftover_cleanup_worker.h"

namespace cvn {

LeftoverCleanupWorker::LeftoverCleanupWorker(cloud::AccountSettings account, cloud::LeftoverLimits limits,
                                             QObject* parent)
    : QThread(parent)
    , account_(std::move(account))
    , limits_(limits)
{
}

void LeftoverCleanupWorker::run()
{
    QString notice;
    try {
        notice = cloud::leftover_cleanup_notice(cloud::clean_up_leftovers(account_, cancelled_, limits_));
    } catch (...) {
        // The cleanup is a courtesy: a failure of its own must not reach the event loop.
        notice = cloud::leftover_cleanup_notice({0, 1});
    }
    Q_EMIT cleaned(notice);
}

}  // namespace cvn
