// Writes run the way the campaign's clients run them: each end told apart
// (a success, a refusal written for the user, a connection failure, a cancel
// or anything else), and many clients released at one moment, each on a
// thread of its own.
#pragma once

#include "storage/operation_context.h"

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace cvn::reliability {

struct WriteOutcome {
    enum class End { success, refusal, connection_failure, cancelled, other };
    End end = End::other;
    QString text;  // the failure's message; empty after a success

    bool succeeded() const { return end == End::success; }
    bool refused_with(const QString& message) const { return end == End::refusal && text == message; }
    // "success", "refused: …", "connection failure: …", …
    QString describe() const;
};

// Runs the write on this thread; false from it is an end of its own kind.
WriteOutcome attempt(const std::function<bool()>& write);

// Runs write(i) for every client i on its own thread, all started at once.
// Past `limit` every client is cancelled, so the ends come within moments.
std::vector<WriteOutcome> run_together(int clients, std::chrono::seconds limit,
                                       const std::function<bool(int client, const OperationContext& context)>& write);

}  // namespace cvn::reliability
