// What every bench shares: how it gives up, how it times work, and the data it
// generates.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace cvn::bench {

// Prints "bench: {why}" and ends the process with status 1.
[[noreturn]] void fail(const QString& why);

// "<bench> <empty work folder> [rounds]": the folder made absolute and the
// rounds (at least 1, `default_rounds` when not given). Without a folder it
// prints the usage and ends the process with status 2.
struct WorkArguments {
    QString work;
    int rounds = 1;
};
WorkArguments work_arguments(int argc, char** argv, int default_rounds = 5);

// Wall-clock seconds `work` takes.
double seconds_of(const std::function<void()>& work);

// The middle value (the upper one of an even count); `values` must not be empty.
double median(std::vector<double> values);

// Runs a command to its end with its output discarded, as a user's terminal
// would not slow it down; fails the bench when it does not succeed.
void run_tool(std::vector<const char*> arguments);

struct ToolRun {
    double seconds = 0;
    long peak_kib = 0;  // the command's peak resident memory
};
// run_tool, with its wall-clock time and peak memory.
ToolRun run_tool_measured(std::vector<const char*> arguments);

// Work in this process, with its wall-clock time and the peak resident memory
// it added to what was resident before it (the kernel's peak, reset first).
ToolRun measure_ours(const std::function<void()>& work);

struct Comparison {
    double ours = 0;
    double theirs = 0;
};

// One warm-up of each, then the median of `rounds` that alternate the two.
Comparison compare(int rounds, const std::function<void()>& ours, const std::function<void()>& theirs);

// One line: both times, their ratio and whether it is within `goal`.
void report(const char* what, const char* ours, const char* theirs, Comparison result, double goal);

// "(goal >= 1.2: met)", or MISSED, for a ratio where more is better.
QByteArray goal_at_least(double ratio, double goal);
// "(goal <= 2.0: met)", or MISSED, for a ratio where less is better.
QByteArray goal_at_most(double ratio, double goal);

// Points rclone's remote "bench:" at one S3 server through the environment
// alone, with an empty config file in `work`.
void point_rclone_at(const QString& endpoint, const QString& key_id, const QString& secret, const QString& work);

// `size` bytes of seeded random data, so two runs write the same file.
void write_random_file(const QString& path, qint64 size, quint32 seed);

}  // namespace cvn::bench
