// What every bench shares: how it gives up, how it times work, and the data it
// generates.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace cvn::bench {

// Prints "bench: {why}" and ends the process with status 1.
[[noreturn]] void fail(const QString& why);

// Wall-clock seconds `work` takes.
double seconds_of(const std::function<void()>& work);

// The middle value (the upper one of an even count); `values` must not be empty.
double median(std::vector<double> values);

// `size` bytes of seeded random data, so two runs write the same file.
void write_random_file(const QString& path, qint64 size, quint32 seed);

}  // namespace cvn::bench
