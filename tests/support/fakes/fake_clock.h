// A monotonic clock that moves only when the test says so.
#pragma once

#include <functional>
#include <memory>

namespace cvn::test {

class FakeClock {
public:
    // The clock as the code under test reads it; it stays valid after copies.
    std::function<double()> function() const
    {
        return [now = now_] { return *now; };
    }
    void set(double seconds) { *now_ = seconds; }
    void advance(double seconds) { *now_ += seconds; }
    double now() const { return *now_; }

private:
    std::shared_ptr<double> now_ = std::make_shared<double>(0.0);
};

}  // namespace cvn::test
