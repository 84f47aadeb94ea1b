// A short-lived pool for one batch of independent cloud calls (folder copies).
#pragma once

#include <functional>
#include <vector>

namespace cvn::cloud {

// Runs every task on min(max_threads, tasks) threads, or on the calling thread
// when there is one task. After the first failure no further task starts; the
// started ones finish, and then that first failure is rethrown here, so the
// caller sees it only once nothing runs any more.
void run_bounded(const std::vector<std::function<void()>>& tasks, int max_threads);

}  // namespace cvn::cloud
