// Runs discovery off the GUI thread and hands its result back to it.
#pragma once

#include "cvn/locations.h"
#include "storage/discovery/abstract_discovery_service.h"
#include "storage/discovery/location_discovery.h"

#include <QList>

#include <functional>
#include <memory>
#include <thread>

namespace cvn {

class SystemMetadata;

inline constexpr char DISCOVERY_THREAD_NAME[] = "cvn-location-discovery";

// Used on the GUI thread only. A run lasts at most about two deadlines,
// since neither stage waits for what is late.
class DiscoveryService : public AbstractDiscoveryService {
    Q_OBJECT

public:
    // Builds the metadata adapter of one run, on the GUI thread when the run
    // starts (so each run sees the environment of that moment).
    using MetadataFactory = std::function<std::shared_ptr<const SystemMetadata>()>;

    explicit DiscoveryService(QObject* parent = nullptr, MetadataFactory metadata = {}, DiscoverySteps steps = {});
    // Does not wait for a running run: it ends on its own and, finding the
    // service gone, delivers nothing.
    ~DiscoveryService() override;

    // Starts one run on a thread of its own, unless a run is in progress.
    // completed() carries the run's locations sorted.
    void start() override;
    bool running() const override { return running_; }
    void wait() override;

private:
    struct Mailbox;

    void deliver(const QList<Location>& locations);

    const MetadataFactory metadata_;
    const DiscoverySteps steps_;
    const std::shared_ptr<Mailbox> mailbox_;
    std::thread thread_;
    bool running_ = false;
};

}  // namespace cvn
