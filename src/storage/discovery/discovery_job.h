// One discovery run on a thread of its own: detect_locations over one
// metadata adapter, ended once; the locations found are read after.
#pragma once

#include "cvn/job.h"
#include "cvn/locations.h"
#include "storage/discovery/location_discovery.h"

#include <QList>

#include <memory>

namespace cvn {

class SystemMetadata;

inline constexpr char DISCOVERY_THREAD_NAME[] = "cvn-location-discovery";

class DiscoveryJob : public Job {
    Q_OBJECT

public:
    DiscoveryJob(std::shared_ptr<const SystemMetadata> metadata, DiscoverySteps steps, QObject* parent = nullptr);

    // After `ended`: the locations sorted, empty when the run failed.
    const QList<Location>& locations() const { return locations_; }

protected:
    // Discovery never stops early: its deadlines bound it.
    void work() override;

private:
    const std::shared_ptr<const SystemMetadata> metadata_;
    const DiscoverySteps steps_;
    QList<Location> locations_;
};

}  // namespace cvn
