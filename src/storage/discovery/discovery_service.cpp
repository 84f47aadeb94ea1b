#include "storage/discovery/discovery_service.h"

#include "storage/discovery/discovery_job.h"
#include "storage/discovery/linux_metadata.h"

#include <QMetaObject>

namespace cvn {

DiscoveryService::DiscoveryService(QObject* parent, MetadataFactory metadata, DiscoverySteps steps)
    : AbstractDiscoveryService(parent)
    , metadata_(metadata ? std::move(metadata) : MetadataFactory(LinuxMetadata::current))
    , steps_(std::move(steps))
{
}

// A running job is never destroyed: it is left to delete itself once its
// thread ends. Checked again after connecting, in case it ended meanwhile.
DiscoveryService::~DiscoveryService()
{
    if (!job_)
        return;
    if (!job_->isFinished()) {
        connect(job_, &QThread::finished, job_, &QObject::deleteLater);
        if (!job_->isFinished())
            return;
    }
    job_->wait();
    delete job_;
}

void DiscoveryService::start()
{
    if (running_)
        return;
    // The last run has delivered its result, so its thread is ending.
    wait();
    delete job_;
    job_ = nullptr;
    running_ = true;
    try {
        job_ = new DiscoveryJob(metadata_(), steps_);
    } catch (...) {
        QMetaObject::invokeMethod(this, [this] { deliver({}); }, Qt::QueuedConnection);
        return;
    }
    const DiscoveryJob* job = job_;
    connect(job_, &Job::ended, this, [this, job] { deliver(job->locations()); });
    job_->start();
}

void DiscoveryService::wait()
{
    if (job_ && QThread::currentThread() != job_)
        job_->wait();
}

void DiscoveryService::deliver(const QList<Location>& locations)
{
    running_ = false;
    Q_EMIT completed(locations);
}

}  // namespace cvn
