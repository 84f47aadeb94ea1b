// Runs the parts of one managed transfer on a task group while the calling
// thread reports progress and watches for a cancel; a lone part runs on the
// calling thread itself. The first failure stops the other parts and is
// rethrown by run() on the calling thread.
#pragma once

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_transfers.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace cvn::s3 {

class TransferRunner {
public:
    using Job = std::function<void(std::size_t index, const CallOptions& options)>;

    TransferRunner(ProgressCallback progress, CancelCallback cancelled, int concurrency);

    // Runs job(0) … job(count - 1), at most `concurrency` at a time, each given
    // the call options that count its bytes (a retried part counts each byte once)
    // and stop it on a cancel. Returns when all have ended; rethrows the first failure.
    void run(std::size_t count, const Job& job);

    // Options for a request made on the calling thread between runs: it ends
    // on a cancel even while the server answers nothing.
    CallOptions options();
    // Whether the caller asked to cancel; on the calling thread.
    bool cancel_requested() const;
    // Reports what is left to report, and throws TransferCancelled when a cancel came.
    void checkpoint();

private:
    void run_here(const Job& job);
    void report();

    ProgressCallback progress_;
    CancelCallback cancelled_;
    int concurrency_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> moved_{0};
    std::uint64_t reported_ = 0;
};

}  // namespace cvn::s3
