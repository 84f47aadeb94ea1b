/*
 * Every field is read and written under one mutex, and a release is permanent: threads that call
 * pass() after it go straight through, still counted in and out.
 */
#include "support/fakes/blocking_gate.h"

namespace cvn::test {

void BlockingGate::pass()
{
    std::unique_lock lock(mutex_);
    ++entered_;
    released_changed_.wait(lock, [this] { return released_; });
    ++left_;
}

void BlockingGate::release()
{
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    released_changed_.notify_all();
}

int BlockingGate::entered() const
{
    const std::lock_guard lock(mutex_);
    return entered_;
}

int BlockingGate::left() const
{
    const std::lock_guard lock(mutex_);
    return left_;
}

}  // namespace cvn::test
