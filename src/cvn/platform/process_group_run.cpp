#include "cvn/platform/process_group_run.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

void kill_group(pid_t leader)
{
    // The group keeps the leader's id while any member lives, and no new
    // process can take that id meanwhile, so this reaches only our group.
    if (leader > 0)
        ::kill(-leader, SIGKILL);
}

bool is_set(const std::atomic_bool* flag)
{
    return flag && flag->load();
}

// Waits for the child until the time limit, looking at the cancel flag in
// between; false when time ran out or the caller cancelled (`run` says which).
bool waited_for_end(QProcess& process, std::chrono::milliseconds time_limit, const std::atomic_bool* cancelled,
                    ProcessGroupRun& run)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (is_set(cancelled)) {
            run.cancelled = true;
            return false;
        }
        const auto left = time_limit - std::chrono::milliseconds(clock.elapsed());
        if (left <= std::chrono::milliseconds::zero()) {
            run.timed_out = true;
            return false;
        }
        const auto slice = cancelled ? std::min(left, CANCEL_POLL_INTERVAL) : left;
        if (process.waitForFinished(static_cast<int>(slice.count())))
            return true;
    }
}

}  // namespace

ProcessGroupRun run_process_group(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds time_limit, const std::atomic_bool* cancelled)
{
    ProcessGroupRun run;
    if (is_set(cancelled)) {
        run.cancelled = true;
        return run;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setsid(); });
    process.start();
    if (!process.waitForStarted(-1))
        return run;
    run.started = true;
    const pid_t leader = static_cast<pid_t>(process.processId());

    if (!waited_for_end(process, time_limit, cancelled, run)) {
        kill_group(leader);
        process.waitForFinished(-1);
    }
    kill_group(leader);
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exit_code = process.exitCode();
    run.standard_output = process.readAllStandardOutput();
    run.standard_error = process.readAllStandardError();
    return run;
}

}  // namespace cvn::platform
