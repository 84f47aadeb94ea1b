// The time-left estimate of the window's progress panel, apart from its
// widgets: percentage or byte reports in, the panel's time-left text out.
// Pure and single-threaded; the clock is injected so the estimate can be driven
// through a fake one.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cvn {

// Monotonic time in seconds.
using MonotonicClock = std::function<double()>;

// The process's steady clock in seconds.
double steady_seconds();

// "59s", "1m 00s", "1h 2m": whole seconds as the panel writes them.
QString format_time_left(qint64 seconds);

struct TimeLeftText {
    QString text;
    // Set only by the texts that carry an explanation; every other text leaves
    // the label's last tooltip in place.
    std::optional<QString> tooltip;
};

class ProgressEstimator {
public:
    // Byte reports older than this no longer count for the rate.
    static constexpr double SAMPLE_WINDOW_SECONDS = 45.0;
    // Without a new byte for longer than this the estimate pauses.
    static constexpr double STALL_SECONDS = 15.0;
    // The samples give a rate only when they span at least this much.
    static constexpr double MIN_SAMPLE_SPAN_SECONDS = 2.0;
    // Estimates from the time since the start (the average byte rate, the
    // percentage pace) wait this long.
    static constexpr double MIN_ELAPSED_SECONDS = 3.0;
    // Percentages below this are too coarse for an estimate.
    static constexpr int MIN_ESTIMATE_PERCENT = 5;
    // Shown byte progress never reaches 100 % before the operation finishes.
    static constexpr double MAX_BYTE_PERCENT = 99.9;

    explicit ProgressEstimator(MonotonicClock clock);

    // A new operation starts now; every earlier report is forgotten.
    void begin();
    // Back to rest: no operation is shown.
    void clear();
    bool active() const { return started_at_.has_value(); }

    // Clamps the report to 0–100 and returns it; a positive value is kept.
    int report_percent(int percent);

    // Ignores a total of 0 or less and returns false. Otherwise clamps `done` to
    // 0–total and keeps it; a report that grew the count becomes a rate sample.
    bool report_bytes(qint64 done, qint64 total);

    // A known non-zero total was reported during this operation.
    bool byte_mode() const { return bytes_total_.value_or(0) > 0; }
    // The byte progress in tenths of a percent, 0–999, as the bar shows it.
    int shown_tenths() const;
    // The same as text with one decimal: "42.5%".
    QString shown_percent_text() const;

    // The time-left text now, or nothing while no operation is shown.
    std::optional<TimeLeftText> time_left() const;

private:
    struct Sample {
        double at;
        qint64 done;
    };

    TimeLeftText byte_time_left(double now) const;
    TimeLeftText percent_time_left(double now) const;
    double byte_rate(double now) const;

    MonotonicClock clock_;
    std::optional<double> started_at_;
    std::optional<int> percent_;
    std::optional<qint64> bytes_done_;
    std::optional<qint64> bytes_total_;
    QList<Sample> samples_;
    std::optional<double> last_byte_at_;
};

}  // namespace cvn
