/*
 * Times the gaps between ticks of a 1 ms timer and keeps the longest.
 */
#include "stall_watch.h"

#include <algorithm>

namespace cvn::bench {

StallWatch::StallWatch()
{
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

double StallWatch::longest_ms(const std::function<void()>& work)
{
    longest_ = 0;
    since_.start();
    timer_.start();
    work();
    // Counts the gap still open when work returns, without a timer event.
    tick();
    timer_.stop();
    return longest_;
}

void StallWatch::tick()
{
    longest_ = std::max(longest_, double(since_.nsecsElapsed()) / 1e6);
    since_.restart();
}

}  // namespace cvn::bench
