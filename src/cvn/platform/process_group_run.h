// Running a program that may start helpers of its own, so that a time-out or
// a cancel ends all of them: the child leads a new session and process group,
// and the whole group is killed when time runs out, when the caller cancels,
// and again once the child has ended.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace cvn::platform {

struct ProcessGroupRun {
    bool started = false;    // false: the program could not be started
    bool timed_out = false;  // the group was killed at the time limit
    bool cancelled = false;  // the group was killed because the caller cancelled
    bool crashed = false;    // the child ended through a signal
    int exit_code = 0;       // meaningful when it exited on its own
    QByteArray standard_output;
    QByteArray standard_error;
};

// How often a run with a cancel flag looks at it: a cancelled run ends
// within about this long.
inline constexpr std::chrono::milliseconds CANCEL_POLL_INTERVAL{100};

// Runs `program` with `arguments` (no shell) on the calling thread and blocks
// until it ends, `time_limit` passes or `cancelled` (when given; any thread
// may set it) is seen set. Whichever way, every process left in its group is
// killed with SIGKILL before this returns; the child itself is reaped here,
// its own children by whoever adopts them. A flag already set when the call
// begins starts nothing.
ProcessGroupRun run_process_group(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds time_limit, const std::atomic_bool* cancelled = nullptr);

}  // namespace cvn::platform
