/*
 * Parks the server's matching requests inside a hook that waits on a condition variable until a
 * flag is set. The hook and this object share one State, guarded by its mutex, so the hook can
 * outlive the object. Nothing clears the flags, so release() and drop() are final.
 */
#include "support/s3/held_requests.h"

namespace cvn::test {

HeldRequests::HeldRequests(S3TestServer& server, const RequestSelector& which) : state_(std::make_shared<State>())
{
    // The hook stays with the server after this goes; it then holds nothing.
    server.before(which, [state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->held;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
        if (state->dropped)
            throw std::runtime_error("the held request was dropped");
    });
}

HeldRequests::~HeldRequests()
{
    release();
}

bool HeldRequests::wait_for(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->held >= count; });
}

int HeldRequests::held() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->held;
}

void HeldRequests::release()
{
    const std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
}

void HeldRequests::drop()
{
    const std::lock_guard lock(state_->mutex);
    // The hook waits for `released` alone, so both flags change under one lock; a woken request
    // then sees `dropped` already set.
    state_->dropped = true;
    state_->released = true;
    state_->changed.notify_all();
}

}  // namespace cvn::test
