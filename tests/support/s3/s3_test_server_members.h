// The inside of S3TestServer, shared by its serving and its test-side halves.
#pragma once

#include "support/s3/loopback_http_server.h"
#include "support/s3/s3_test_faults.h"
#include "support/s3/s3_test_router.h"
#include "support/s3/s3_test_server.h"
#include "support/s3/s3_test_store.h"
#include "support/s3/test_certificates.h"

#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace cvn::test {

// Holds everything the server threads and the test thread share. It must not move, because the
// router and the HTTP handlers refer to it by address.
struct S3TestServer::Members {
    explicit Members(S3TestServerOptions given)
        : options(std::move(given))
    {
    }

    S3TestServerOptions options;
    std::unique_ptr<QTemporaryDir> tls_folder;
    std::optional<TestCertificates> certificates;
    // Reset explicitly by the destructor, while the members declared below are still alive.
    std::unique_ptr<LoopbackHttpServer> http;

    s3::S3TestStore store;
    s3::FaultPlan faults;
    std::atomic<int> page_size{1000};
    // Declared after the store, faults, options and page size it is given, so these exist before
    // it and outlive it.
    s3::S3Router router{store, faults, options, page_size};

    // Guards log alone. It is held just for short copies and updates, never during a hook or a
    // pause.
    mutable std::mutex log_mutex;
    std::vector<LoggedRequest> log;

    // Guards stopping; pause() waits on stop_signal with it.
    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    bool stopping = false;

    void serve(const httplib::Request& http_request, httplib::Response& response, const httplib::ContentReader* reader);
    int log_arrival(const s3::S3Request& request);
    void log_status(int number, int status);
    void log_pauses(int number, const s3::FaultActions& actions);
    // False when the server stops during the pause.
    bool pause(std::chrono::milliseconds duration);
    void send(const s3::S3Request& request, const s3::S3Answer& answer, const s3::FaultActions& actions,
              httplib::Response& response);
};

}  // namespace cvn::test
