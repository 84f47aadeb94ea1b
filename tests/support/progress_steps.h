// Scripts of progress reports at given times, for tables of progress cases.
#pragma once

#include <QList>
#include <QMetaType>

namespace cvn::test {

struct ProgressStep {
    enum Kind { begin, percent, bytes, tick };
    Kind kind;
    double at;          // seconds on the fake clock
    qint64 value = 0;   // the percentage, or the bytes done
    qint64 total = 0;   // bytes only
};
using ProgressSteps = QList<ProgressStep>;

inline ProgressStep begin_at(double at) { return {ProgressStep::begin, at}; }
inline ProgressStep percent_at(double at, int percent) { return {ProgressStep::percent, at, percent}; }
inline ProgressStep bytes_at(double at, qint64 done, qint64 total) { return {ProgressStep::bytes, at, done, total}; }
inline ProgressStep tick_at(double at) { return {ProgressStep::tick, at}; }

inline constexpr qint64 MB = 1000 * 1000;

}  // namespace cvn::test

Q_DECLARE_METATYPE(cvn::test::ProgressSteps)
