// Running a program that may start helpers of its own, so that a time-out
// ends all of them: the child leads a new session and process group, and the
// whole group is killed when time runs out and again once the child has ended.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace cvn::platform {

struct ProcessGroupRun {
    bool started = false;    // false: the program could not be started
    bool timed_out = false;  // the group was killed at the time limit
    bool crashed = false;    // the child ended through a signal
    int exit_code = 0;       // meaningful when it exited on its own
    QByteArray standard_output;
    QByteArray standard_error;
};

// Runs `program` with `arguments` (no shell) on the calling thread and blocks
// until it ends or `time_limit` passes. Either way every process left in its
// group is killed with SIGKILL before this returns; the child itself is reaped
// here, its own children by whoever adopts them.
ProcessGroupRun run_process_group(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds time_limit);

}  // namespace cvn::platform
