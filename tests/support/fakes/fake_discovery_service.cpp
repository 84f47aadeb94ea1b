/*
 * Keeps a run open from start() to finish(); running_ is cleared before completed is emitted, so a
 * directly connected slot can start again.
 */
#include "support/fakes/fake_discovery_service.h"

namespace cvn::test {

void FakeDiscoveryService::start()
{
    if (running_)
        return;
    running_ = true;
    ++starts_;
}

void FakeDiscoveryService::wait()
{
    ++waits_;
    if (on_wait)
        on_wait();
}

void FakeDiscoveryService::finish(const QList<Location>& locations)
{
    running_ = false;
    Q_EMIT completed(locations);
}

}  // namespace cvn::test
