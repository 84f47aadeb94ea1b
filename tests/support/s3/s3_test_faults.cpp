/*
 * Keeps armed faults with a counter each, and folds those that hit a request into one
 * FaultActions. The plan only decides: carrying out the delays, drops and hooks is left to the
 * caller of take(). A mutex guards both the armed list and the per-key delete errors, so tests can
 * arm faults while requests are being served.
 */
#include "support/s3/s3_test_faults.h"

#include <algorithm>

namespace cvn::test::s3 {
namespace {

// An empty selector field matches anything, and the fields set must all match. The query parameter
// is compared by name, not by value.
bool matches(const RequestSelector& which, const RequestFacts& facts)
{
    if (!which.method.empty() && which.method != facts.method)
        return false;
    if (!which.key.empty() && which.key != facts.key)
        return false;
    if (!which.query_param.empty()
        && std::none_of(facts.query.begin(), facts.query.end(),
                        [&](const auto& field) { return field.first == which.query_param; }))
        return false;
    return true;
}

}  // namespace

void FaultPlan::add(const RequestSelector& which, Fault fault)
{
    std::lock_guard lock(mutex_);
    armed_.push_back({which, std::move(fault), 0});
}

FaultActions FaultPlan::take(const RequestFacts& facts)
{
    FaultActions actions;
    std::lock_guard lock(mutex_);
    for (Armed& armed : armed_) {
        if (!matches(armed.which, facts))
            continue;
        // Positions start at 1 and count matching requests since arming. With nth 2 and count 3,
        // requests 2, 3 and 4 are hit; request 1 is counted but passes.
        const int position = ++armed.seen;
        if (position < armed.which.nth || position >= armed.which.nth + armed.which.count)
            continue;
        const Fault& fault = armed.fault;
        // When several faults hit one request, delays add up, hooks and stripped names collect in
        // arming order, and for the other kinds the one armed last wins.
        switch (fault.kind) {
        case Fault::Kind::fail: actions.failure = fault; break;
        case Fault::Kind::delay: actions.delay += fault.pause; break;
        case Fault::Kind::drop: actions.drop = fault.after_bytes; break;
        case Fault::Kind::stall: actions.stall = fault; break;
        case Fault::Kind::error_in_200: actions.error_in_200 = fault; break;
        // Copied out, not called: running a hook here would deadlock if it armed another fault, as
        // the mutex is held.
        case Fault::Kind::hook: actions.hooks.push_back(fault.hook); break;
        case Fault::Kind::answer: actions.answer = fault; break;
        case Fault::Kind::strip_header: actions.stripped.push_back(fault.header); break;
        case Fault::Kind::strip_element: actions.stripped_elements.push_back(fault.header); break;
        }
    }
    // Drops a fault once its last position is used: 2 + 3 - 1 = 4 in the example above. This waits
    // until after the loop, which still refers to the elements.
    armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                                [](const Armed& armed) { return armed.seen >= armed.which.nth + armed.which.count - 1; }),
                 armed_.end());
    return actions;
}

// Unlike armed faults, this one isn't used up: it stays until clear(), and a second call for the
// same key replaces it.
void FaultPlan::fail_delete_key(const std::string& bucket, const std::string& key, std::string code,
                                std::string message)
{
    std::lock_guard lock(mutex_);
    delete_errors_[{bucket, key}] = {std::move(code), std::move(message)};
}

std::optional<std::pair<std::string, std::string>> FaultPlan::delete_key_error(const std::string& bucket,
                                                                               const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = delete_errors_.find({bucket, key});
    if (it == delete_errors_.end())
        return std::nullopt;
    return it->second;
}

void FaultPlan::clear()
{
    std::lock_guard lock(mutex_);
    armed_.clear();
    delete_errors_.clear();
}

}  // namespace cvn::test::s3
