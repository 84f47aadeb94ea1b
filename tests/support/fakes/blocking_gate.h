// Holds threads of the code under test until the test lets them go. Shared by
// shared_ptr, so a thread released after the test has returned still finds it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace cvn::test {

class BlockingGate {
public:
    static std::shared_ptr<BlockingGate> create() { return std::make_shared<BlockingGate>(); }

    // Blocks the calling thread until release(); counts the callers.
    void pass();
    void release();
    // How many threads have reached pass(), and how many have left it.
    int entered() const;
    int left() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
    int entered_ = 0;
    int left_ = 0;
};

}  // namespace cvn::test
