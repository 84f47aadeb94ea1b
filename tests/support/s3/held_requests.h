// Requests that our S3 test server holds before answering them, until the
// test lets them go: for what a client does while the service is slow to
// answer. Every hold ends when this goes.
#pragma once

#include "support/s3/s3_test_server.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace cvn::test {

class HeldRequests {
public:
    // Holds every request that `which` picks from now on.
    HeldRequests(S3TestServer& server, const RequestSelector& which);
    ~HeldRequests();
    HeldRequests(const HeldRequests&) = delete;
    HeldRequests& operator=(const HeldRequests&) = delete;

    // Waits until at least `count` requests are held; false after `timeout`.
    bool wait_for(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // How many were held so far, those let go included.
    int held() const;
    // Lets every held request go on, and those that come later.
    void release();
    // Ends every held request, and those that come later, unhandled: the
    // server answers 500 and applies none of them (a stall that never ended).
    void drop();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool released = false;
        bool dropped = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace cvn::test
