/*
 * Keeps a list of armed faults and decides which of them strike a given request. add() appends an
 * entry with a zero counter; take() counts the request against the matching entries and folds
 * those that strike into one FaultActions. A mutex guards the list, so arming and serving may
 * happen on different threads.
 */
#include "support/oauth/oauth_test_faults.h"

#include <algorithm>

namespace cvn::test::oauth {
namespace {

bool matches(const OAuthSelector& which, OAuthKind kind, OAuthApi api)
{
    return (!which.kind || *which.kind == kind) && (which.api == OAuthApi::any || which.api == api);
}

}  // namespace

void OAuthFaultPlan::add(const OAuthSelector& which, OAuthFault fault)
{
    std::lock_guard lock(mutex_);
    armed_.push_back({which, std::move(fault), 0});
}

FaultActions OAuthFaultPlan::take(OAuthKind kind, OAuthApi api)
{
    FaultActions actions;
    std::lock_guard lock(mutex_);
    for (Armed& armed : armed_) {
        if (!matches(armed.which, kind, api))
            continue;
        // Only requests the selector matches are counted. With nth 2 and count 3, positions 2, 3
        // and 4 are hit.
        const int position = ++armed.seen;
        if (position < armed.which.nth || position >= armed.which.nth + armed.which.count)
            continue;
        const OAuthFault& fault = armed.fault;
        // Delays add up and hooks queue in arming order; for the other kinds with a value the last
        // one armed wins.
        switch (fault.kind) {
        case OAuthFault::Kind::fail: actions.failure = fault; break;
        case OAuthFault::Kind::delay: actions.delay += fault.pause; break;
        case OAuthFault::Kind::drop: actions.drop = true; break;
        case OAuthFault::Kind::stall: actions.stall = fault; break;
        case OAuthFault::Kind::replace: actions.replaced_body = fault.body; break;
        case OAuthFault::Kind::next: actions.next = fault.next; break;
        case OAuthFault::Kind::pace: actions.pace = fault.amount; break;
        case OAuthFault::Kind::short_body: actions.short_body = fault.amount; break;
        case OAuthFault::Kind::hook: actions.hooks.push_back(fault.hook); break;
        }
    }
    // With nth 2 and count 3 the fault is spent once seen reaches 4.
    std::erase_if(armed_, [](const Armed& armed) { return armed.seen >= armed.which.nth + armed.which.count - 1; });
    return actions;
}

void OAuthFaultPlan::clear()
{
    std::lock_guard lock(mutex_);
    armed_.clear();
}

}  // namespace cvn::test::oauth
