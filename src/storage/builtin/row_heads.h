// The HeadObjects a listing sends for its rows' preserved times: several at
// once on the client's pooled connections (each keeps its libcurl handle and
// connection between requests), while the caller goes on reading pages. The
// answers are handed over on the caller's thread only. With a cache, a listed
// object of the version it was last answered for is answered from it.
#pragma once

#include "cvn/platform/task_group.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_operations.h"
#include "storage/builtin/head_answer_cache.h"
#include "storage/operation_context.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cvn {

// One below the client's 16 connections, so that the listing's next page
// never waits for a connection.
inline constexpr int HEAD_CONNECTIONS = 15;
// While finish() waits, answers are handed over at least this often.
inline constexpr std::chrono::milliseconds ANSWER_INTERVAL{100};

class RowHeads {
public:
    struct Answer {
        std::size_t row = 0;
        s3::ObjectInfo info;
    };
    using AnswersCallback = std::function<void(std::vector<Answer>&& answers)>;

    // The context's cancel flag stops the HeadObjects in flight and those not
    // sent yet. `cache`, when given, must outlive this.
    RowHeads(const s3::S3Client& client, std::string bucket, const OperationContext& context,
             HeadAnswerCache* cache = nullptr);
    // Stops what is left and waits for the requests in flight.
    ~RowHeads() = default;
    RowHeads(const RowHeads&) = delete;
    RowHeads& operator=(const RowHeads&) = delete;

    // Queues the HeadObject of `key`, answered for `row`.
    void ask(std::size_t row, std::string key);
    // The same for a listed object, answered from the cache when it holds
    // that version; a new answer for it is kept there.
    void ask(std::size_t row, const s3::ObjectSummary& listed);
    // The answers that came since the last call. A row whose HeadObject met a
    // service error gets none. Rethrows the first failure (a transport error,
    // a cancel): once one came, nothing more is sent.
    std::vector<Answer> take();
    // Waits for every queued HeadObject, handing answers to `on_answers` at
    // least every ANSWER_INTERVAL and once at the end; then rethrows the first
    // failure.
    void finish(const AnswersCallback& on_answers);

private:
    void send(std::size_t row, std::string key, std::optional<s3::ObjectSummary> listed);
    void add(std::size_t row, s3::ObjectInfo info);
    void rethrow_failure();

    const s3::S3Client& client_;
    const std::string bucket_;
    const s3::CallOptions options_;
    HeadAnswerCache* const cache_;
    std::mutex mutex_;
    std::vector<Answer> answers_;
    // Last, so that its threads end before what they use goes.
    platform::TaskGroup group_;
};

}  // namespace cvn
