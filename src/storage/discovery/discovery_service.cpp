#include "storage/discovery/discovery_service.h"

#include "cvn/platform/thread_name.h"
#include "storage/discovery/linux_metadata.h"

#include <QMetaObject>

#include <mutex>
#include <system_error>

namespace cvn {

// Where a run leaves its result. The service clears `service` under the lock
// when it is destroyed, so a run that ends later posts nothing to freed memory.
struct DiscoveryService::Mailbox {
    std::mutex mutex;
    DiscoveryService* service = nullptr;

    void post(const QList<Location>& locations)
    {
        const std::lock_guard lock(mutex);
        if (service)
            QMetaObject::invokeMethod(
                service, [target = service, locations] { target->deliver(locations); }, Qt::QueuedConnection);
    }
};

namespace {

QList<Location> run_discovery(const std::shared_ptr<const SystemMetadata>& metadata, const DiscoverySteps& steps)
{
    try {
        return detect_locations(metadata, steps);
    } catch (...) {
        return {};
    }
}

}  // namespace

DiscoveryService::DiscoveryService(QObject* parent, MetadataFactory metadata, DiscoverySteps steps)
    : AbstractDiscoveryService(parent)
    , metadata_(metadata ? std::move(metadata) : MetadataFactory(LinuxMetadata::current))
    , steps_(std::move(steps))
    , mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->service = this;
}

DiscoveryService::~DiscoveryService()
{
    {
        const std::lock_guard lock(mailbox_->mutex);
        mailbox_->service = nullptr;
    }
    if (thread_.joinable())
        thread_.detach();
}

void DiscoveryService::start()
{
    if (running_)
        return;
    // The last run has delivered its result, so its thread is ending.
    wait();
    running_ = true;
    try {
        std::shared_ptr<const SystemMetadata> metadata = metadata_();
        thread_ = std::thread([mailbox = mailbox_, metadata = std::move(metadata), steps = steps_] {
            platform::name_current_thread(QLatin1String(DISCOVERY_THREAD_NAME));
            mailbox->post(run_discovery(metadata, steps));
        });
    } catch (...) {
        mailbox_->post({});
    }
}

void DiscoveryService::wait()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void DiscoveryService::deliver(const QList<Location>& locations)
{
    running_ = false;
    Q_EMIT completed(locations);
}

}  // namespace cvn
