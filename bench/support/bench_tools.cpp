/*
 * Gives the benchmarks their shared means of timing work, running other programs, judging ratios
 * against goals and preparing input. compare runs two callables in turn and reduces each side to
 * its median, which report prints. run_tool_measured spawns a program and takes its time and
 * memory, while measure_ours does so for work inside this process. A tool that fails ends the
 * whole process through fail, so callers get no error value to check.
 */
#include "bench_tools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cvn::bench {

// Exits without unwinding the stack, so destructors of the callers' local objects do not run.
void fail(const QString& why)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(why));
    std::exit(1);
}

WorkArguments work_arguments(int argc, char** argv, int default_rounds)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <empty work folder> [rounds]\n", argv[0]);
        std::exit(2);
    }
    // Text that is no number reads as 0 and becomes 1, as do negative counts: compare needs at
    // least one round, because median cannot take an empty list.
    return {QDir(QFile::decodeName(argv[1])).absolutePath(), argc > 2 ? std::max(1, std::atoi(argv[2])) : default_rounds};
}

double seconds_of(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: of 4 sorted times it takes
    // the third.
    return values[values.size() / 2];
}

void run_tool(std::vector<const char*> arguments)
{
    run_tool_measured(std::move(arguments));
}

ToolRun run_tool_measured(std::vector<const char*> arguments)
{
    const auto start = std::chrono::steady_clock::now();
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started =
        posix_spawnp(&pid, arguments[0], &actions, nullptr, const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        fail(QStringLiteral("cannot start ") + QString::fromLocal8Bit(arguments[0]));
    int status = 0;
    struct rusage usage{};
    // wait4 reports usage for this child rather than for all children so far, and ru_maxrss is in
    // KiB on Linux. A non-zero exit code or death by a signal counts as failure.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QString::fromLocal8Bit(arguments[0]) + QStringLiteral(" failed"));
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

namespace {

// Our own peak resident memory since the last reset, in KiB.
long own_peak_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   2048 kB" loses its 6-character label and the padding, and the
        // first word left, 2048, is the result.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Makes the peak the present resident size, so the next peak is the work's own.
long reset_own_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return own_peak_kib();
}

}  // namespace

ToolRun measure_ours(const std::function<void()>& work)
{
    const long before = reset_own_peak();
    const double seconds = seconds_of(work);
    return {seconds, std::max(0L, own_peak_kib() - before)};
}

Comparison compare(int rounds, const std::function<void()>& ours, const std::function<void()>& theirs)
{
    // One untimed run of each side warms caches first. The timed rounds alternate, so slow drift
    // of the machine falls on both sides.
    ours();
    theirs();
    std::vector<double> our_times;
    std::vector<double> their_times;
    for (int round = 0; round < rounds; ++round) {
        our_times.push_back(seconds_of(ours));
        their_times.push_back(seconds_of(theirs));
    }
    return {median(our_times), median(their_times)};
}

void report(const char* what, const char* ours, const char* theirs, Comparison result, double goal)
{
    const double ratio = result.ours / result.theirs;
    std::printf("%-28s %-24s %8.3f s   %-14s %8.3f s   ratio %.2f  (goal <= %.1f: %s)\n", what, ours, result.ours,
                theirs, result.theirs, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

QByteArray goal_at_least(double ratio, double goal)
{
    return QStringLiteral("(goal >= %1: %2)").arg(goal, 0, 'f', 1).arg(ratio >= goal ? "met" : "MISSED").toUtf8();
}

QByteArray goal_at_most(double ratio, double goal)
{
    // Compares the unrounded ratio: 1.204 against 1.2 is MISSED, although a caller printing two
    // decimals shows 1.20.
    return QStringLiteral("(goal <= %1: %2)").arg(goal, 0, 'f', 1).arg(ratio <= goal ? "met" : "MISSED").toUtf8();
}

void point_rclone_at(const QString& endpoint, const QString& key_id, const QString& secret, const QString& work)
{
    // Changes this process's own environment, which run_tool_measured hands on to the tools it
    // spawns. BENCH in the names makes these the settings of the remote called "bench:".
    const auto set = [](const char* name, const QString& value) { ::setenv(name, value.toUtf8().constData(), 1); };
    set("RCLONE_CONFIG", work + QStringLiteral("/rclone.conf"));
    set("RCLONE_CONFIG_BENCH_TYPE", QStringLiteral("s3"));
    set("RCLONE_CONFIG_BENCH_PROVIDER", QStringLiteral("Other"));
    set("RCLONE_CONFIG_BENCH_ENV_AUTH", QStringLiteral("false"));
    set("RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", key_id);
    set("RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", secret);
    set("RCLONE_CONFIG_BENCH_ENDPOINT", endpoint);
    set("RCLONE_CONFIG_BENCH_REGION", QStringLiteral("us-east-1"));
    set("RCLONE_CONFIG_BENCH_FORCE_PATH_STYLE", QStringLiteral("true"));
    // Creates the file empty, or empties an existing one, so the remote's settings come from the
    // environment alone.
    QFile(work + QStringLiteral("/rclone.conf")).open(QIODevice::WriteOnly);
}

void write_random_file(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write " + path);
    QRandomGenerator generator(seed);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        // Refilled for each piece, so blocks differ, while the same seed gives the same bytes
        // again. 10 MiB is written as 4, 4 and 2 MiB; size 0 leaves an empty file.
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 now = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), now) != now)
            fail("cannot write " + path);
        left -= now;
    }
}

}  // namespace cvn::bench
