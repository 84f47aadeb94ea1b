/*
 * Runs detect_locations on the job's own thread and stores the result; if that call throws,
 * locations_ keeps its initial empty list.
 */
#include "storage/discovery/discovery_job.h"

#include "cvn/platform/thread_name.h"

namespace cvn {

DiscoveryJob::DiscoveryJob(std::shared_ptr<const SystemMetadata> metadata, DiscoverySteps steps, QObject* parent)
    : Job(QString(), parent)
    , metadata_(std::move(metadata))
    , steps_(std::move(steps))
{
}

void DiscoveryJob::work()
{
    platform::name_current_thread(QLatin1String(DISCOVERY_THREAD_NAME));
    locations_ = detect_locations(metadata_, steps_);
}

}  // namespace cvn
