#include "support/s3/held_requests.h"

namespace cvn::test {

HeldRequests::HeldRequests(S3TestServer& server, const RequestSelector& which)
{
    server.before(which, [this] {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    });
}

HeldRequests::~HeldRequests()
{
    release();
}

bool HeldRequests::wait_for(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

int HeldRequests::held() const
{
    const std::lock_guard lock(mutex_);
    return held_;
}

void HeldRequests::release()
{
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

}  // namespace cvn::test
