#include "cvn/platform/process_group_run.h"

#include <QProcess>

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

}  // namespace

ProcessGroupRun run_process_group(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds time_limit)
{
    ProcessGroupRun run;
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

    if (!process.waitForFinished(static_cast<int>(time_limit.count()))) {
        run.timed_out = true;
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
