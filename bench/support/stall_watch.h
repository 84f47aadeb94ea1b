// The longest time the event loop went without turning while some work ran:
// what a user feels as the window freezing.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace cvn::bench {

class StallWatch {
public:
    StallWatch();
    // Runs `work`, which turns the event loop itself, and returns the longest
    // gap between two turns, in milliseconds.
    double longest_ms(const std::function<void()>& work);

private:
    void tick();

    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

}  // namespace cvn::bench
