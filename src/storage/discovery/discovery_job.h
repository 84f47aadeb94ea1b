// One discovery run on a thread of its own: detect_locations over one
// metadata adapter, ended once with the locations found.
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

Q_SIGNALS:
    // Once, from the job's thread: the locations sorted, empty when the run failed.
    void discovered(const QList<cvn::Location>& locations);

protected:
    // Discovery never stops early: its deadlines bound it.
    void work() override;
    void report_end(const JobEnd& end) override;

private:
    const std::shared_ptr<const SystemMetadata> metadata_;
    const DiscoverySteps steps_;
    QList<Location> locations_;
};

}  // namespace cvn
