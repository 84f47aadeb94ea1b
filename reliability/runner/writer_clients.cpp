/*
 * Runs one write from several client threads at once and turns each result or exception into a
 * WriteOutcome. run_together() starts the threads, each passes its write through attempt(), and
 * describe() words an outcome for a report. The threads share a cancel flag, and a count under a
 * mutex tells the caller when they have ended.
 */
#include "writer_clients.h"

#include "storage/connections/cloud_write_error.h"
#include "storage/connections/connection_error.h"

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

namespace cvn::reliability {

QString WriteOutcome::describe() const
{
    switch (end) {
    case End::success: return QStringLiteral("success");
    case End::refusal: return QStringLiteral("refused: ") + text;
    case End::connection_failure: return QStringLiteral("connection failure: ") + text;
    case End::cancelled: return QStringLiteral("cancelled: ") + text;
    case End::other: return QStringLiteral("other end: ") + text;
    }
    return text;
}

// The general handler stands last and takes what the named ones leave. A write returning false
// without throwing ends as `other`.
WriteOutcome attempt(const std::function<bool()>& write)
{
    try {
        return write() ? WriteOutcome{WriteOutcome::End::success, {}}
                              : WriteOutcome{WriteOutcome::End::other, QStringLiteral("returned false")};
    } catch (const CloudWriteError& error) {
        return {WriteOutcome::End::refusal, QString::fromUtf8(error.what())};
    } catch (const ConnectionError& error) {
        return {WriteOutcome::End::connection_failure, QString::fromUtf8(error.what())};
    } catch (const OperationCancelled& error) {
        return {WriteOutcome::End::cancelled, QString::fromUtf8(error.what())};
    } catch (const std::exception& error) {
        return {WriteOutcome::End::other, QString::fromUtf8(error.what())};
    }
}

std::vector<WriteOutcome> run_together(int clients, std::chrono::seconds limit,
                                       const std::function<bool(int, const OperationContext&)>& write)
{
    // Sized up front, so each thread fills its own slot without a lock.
    std::vector<WriteOutcome> outcomes(static_cast<std::size_t>(clients));
    std::atomic_bool cancel{false};
    std::mutex mutex;
    std::condition_variable all_ended;
    int ended = 0;
    std::latch start(clients);
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&, client] {
            // Holds each client until all have arrived, so their writes overlap.
            start.arrive_and_wait();
            outcomes[std::size_t(client)] = attempt([&] { return write(client, OperationContext::watching(cancel)); });
            const std::lock_guard lock(mutex);
            ++ended;
            all_ended.notify_one();
        });
    }
    {
        std::unique_lock lock(mutex);
        if (!all_ended.wait_for(lock, limit, [&] { return ended == clients; }))
            cancel = true;
    }
    // The threads refer to locals of this function, so it must not return before they end.
    for (std::thread& thread : threads)
        thread.join();
    return outcomes;
}

}  // namespace cvn::reliability
