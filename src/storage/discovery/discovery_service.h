// Runs discovery off the GUI thread and hands its result back to it.
#pragma once

#include "cvn/locations.h"
#include "storage/discovery/abstract_discovery_service.h"
#include "storage/discovery/location_discovery.h"

#include <QList>

#include <functional>
#include <memory>

namespace cvn {

class DiscoveryJob;
class SystemMetadata;

// Used on the GUI thread only. A run lasts at most about two deadlines,
// since neither stage waits for what is late.
class DiscoveryService : public AbstractDiscoveryService {
    Q_OBJECT

public:
    // Builds the metadata adapter of one run, on the GUI thread when the run
    // starts (so each run sees the environment of that moment).
    using MetadataFactory = std::function<std::shared_ptr<const SystemMetadata>()>;

    explicit DiscoveryService(QObject* parent = nullptr, MetadataFactory metadata = {}, DiscoverySteps steps = {});
    // Does not wait for a running run: its job ends on its own, delivers
    // nothing, and then deletes itself.
    ~DiscoveryService() override;

    // Starts one run on a DiscoveryJob, unless a run is in progress.
    // completed() carries the run's locations sorted.
    void start() override;
    bool running() const override { return running_; }
    void wait() override;

private:
    void deliver(const QList<Location>& locations);

    const MetadataFactory metadata_;
    const DiscoverySteps steps_;
    // The current or last run's job, owned here until the service goes.
    DiscoveryJob* job_ = nullptr;
    bool running_ = false;
};

}  // namespace cvn
