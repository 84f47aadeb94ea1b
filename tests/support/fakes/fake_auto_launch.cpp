/*
 * Reads and writes the State shared with the test; a set_enabled() that throws has already logged
 * its value in writes but leaves registered unchanged.
 */
#include "support/fakes/fake_auto_launch.h"

namespace cvn::test {

bool FakeAutoLaunch::enabled() const
{
    if (!state_->read_failure.isEmpty())
        throw platform::AutoLaunchError(state_->read_failure);
    return state_->registered;
}

void FakeAutoLaunch::set_enabled(bool on)
{
    state_->writes.append(on);
    if (!state_->write_failure.isEmpty())
        throw platform::AutoLaunchError(state_->write_failure);
    state_->registered = on;
}

}  // namespace cvn::test
