/*
 * Turns percentage or byte reports into the shown progress value and the time-left text. Reports
 * only update state. time_left() reads the clock once and uses the byte estimate as soon as a
 * positive total is known, the percentage estimate otherwise. The byte estimate prefers the rate
 * across recent samples and falls back to the average since begin(), which has to run first
 * because both estimates measure from started_at_.
 */
#include "window/progress/progress_estimator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace cvn {
namespace {

QString estimating() { return QStringLiteral("Estimating…"); }

// Whole seconds, halves to even, never below 0.
qint64 whole_seconds(double seconds)
{
    return std::max<qint64>(0, static_cast<qint64>(std::nearbyint(seconds)));
}

QString approximately_left(qint64 seconds)
{
    return QStringLiteral("≈ %1 left").arg(format_time_left(seconds));
}

}  // namespace

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString format_time_left(qint64 seconds)
{
    // 3725 seconds give 1 hour and 125 / 60 = 2 minutes, so "1h 2m"; from an hour upwards the
    // seconds are dropped.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    if (hours > 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    if (minutes > 0)
        return QStringLiteral("%1m %2s").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(seconds);
}

ProgressEstimator::ProgressEstimator(MonotonicClock clock) : clock_(std::move(clock)) {}

void ProgressEstimator::begin()
{
    // Has to precede the new start time, because clear() also resets started_at_.
    clear();
    started_at_ = clock_();
}

void ProgressEstimator::clear()
{
    started_at_.reset();
    percent_.reset();
    bytes_done_.reset();
    bytes_total_.reset();
    samples_.clear();
    last_byte_at_.reset();
}

int ProgressEstimator::report_percent(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    // A report of 0 or less is returned as 0 but leaves percent_ alone, so an earlier 40 stays the
    // base of the estimate.
    if (clamped > 0)
        percent_ = clamped;
    return clamped;
}

bool ProgressEstimator::report_bytes(qint64 done, qint64 total)
{
    if (total <= 0)
        return false;
    done = std::clamp<qint64>(done, 0, total);
    // Samples taken against another total would distort the rate. The first report also lands
    // here, with nothing to drop.
    if (bytes_total_ != total)
        samples_.clear();
    const bool grew = done > bytes_done_.value_or(0);
    bytes_done_ = done;
    bytes_total_ = total;
    if (grew) {
        const double now = clock_();
        last_byte_at_ = now;
        samples_.append({now, done});
        // The sample just added has age 0, so at least one remains. Pruning happens only on
        // growth; byte_time_left() handles the pause without it.
        samples_.removeIf([now](const Sample& sample) { return now - sample.at > SAMPLE_WINDOW_SECONDS; });
    }
    return true;
}

int ProgressEstimator::shown_tenths() const
{
    // Also guards the division and the dereference of bytes_total_ below.
    if (!byte_mode())
        return 0;
    const double percent =
        std::min(MAX_BYTE_PERCENT, 100.0 * double(bytes_done_.value_or(0)) / double(*bytes_total_));
    // 425 of 1000 bytes give 42.5 percent and so 425 tenths.
    return std::min(999, static_cast<int>(std::nearbyint(percent * 10.0)));
}

QString ProgressEstimator::shown_percent_text() const
{
    return QString::number(shown_tenths() / 10.0, 'f', 1) + QLatin1Char('%');
}

std::optional<TimeLeftText> ProgressEstimator::time_left() const
{
    if (!active())
        return std::nullopt;
    const double now = clock_();
    return byte_mode() ? byte_time_left(now) : percent_time_left(now);
}

TimeLeftText ProgressEstimator::byte_time_left(double now) const
{
    const qint64 done = bytes_done_.value_or(0);
    const qint64 total = *bytes_total_;
    // Tested before the stall, so a fully processed transfer says "Finishing…" however long ago
    // its last byte came.
    if (done >= total)
        return {QStringLiteral("Finishing…"),
                QStringLiteral("All bytes were processed; waiting for the operation to finish.")};
    if (done == 0)
        return {estimating(), std::nullopt};
    if (last_byte_at_ && now - *last_byte_at_ > STALL_SECONDS)
        return {QStringLiteral("Waiting…"),
                QStringLiteral("No recent transfer progress; the estimate is paused.")};
    const double rate = byte_rate(now);
    // A rate of 0 is byte_rate()'s sign for "not known yet" and must not reach the division.
    if (rate <= 0)
        return {estimating(), std::nullopt};
    return {approximately_left(whole_seconds(double(total - done) / rate)),
            QStringLiteral("Approximate time based on recent transfer speed; finalizing may take longer.")};
}

double ProgressEstimator::byte_rate(double now) const
{
    // Samples of 100 bytes at 10 s and 500 bytes at 14 s give 400 / 4 = 100 bytes per second.
    if (samples_.size() >= 2) {
        const Sample& first = samples_.front();
        const Sample& last = samples_.back();
        if (last.at - first.at >= MIN_SAMPLE_SPAN_SECONDS)
            return double(last.done - first.done) / (last.at - first.at);
    }
    const double elapsed = now - *started_at_;
    if (elapsed >= MIN_ELAPSED_SECONDS)
        return double(bytes_done_.value_or(0)) / elapsed;
    return 0;
}

TimeLeftText ProgressEstimator::percent_time_left(double now) const
{
    if (!percent_)
        return {QStringLiteral("Time unknown"), std::nullopt};
    const int percent = *percent_;
    if (percent == 100)
        return {QStringLiteral("Complete"), std::nullopt};
    const double elapsed = now - *started_at_;
    if (elapsed < MIN_ELAPSED_SECONDS || percent < MIN_ESTIMATE_PERCENT)
        return {estimating(), std::nullopt};
    // 20 percent after 30 s leaves 30 * 80 / 20 = 120 s, shown as "≈ 2m 00s left". The minimum
    // percentage checked above keeps the divisor from being 0.
    return {approximately_left(whole_seconds(elapsed * (100 - percent) / percent)), std::nullopt};
}

}  // namespace cvn
