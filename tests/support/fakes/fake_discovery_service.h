// A discovery service the test drives: start() only counts, and a run ends
// when the test says what it found.
#pragma once

#include "storage/discovery/abstract_discovery_service.h"

#include <functional>

namespace cvn::test {

class FakeDiscoveryService final : public AbstractDiscoveryService {
    Q_OBJECT

public:
    void start() override;
    bool running() const override { return running_; }
    // Counts the join and runs `on_wait`.
    void wait() override;

    // Ends the run in progress (or an unasked one) with `locations`.
    void finish(const QList<Location>& locations);
    int starts() const { return starts_; }
    int waits() const { return waits_; }

    std::function<void()> on_wait;

private:
    bool running_ = false;
    int starts_ = 0;
    int waits_ = 0;
};

}  // namespace cvn::test
