// What a caller hands every provider call besides its arguments: a way to ask
// the call to stop, and where to report the bytes it moves.
#pragma once

#include "cvn/errors.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace cvn {

class ListingSink;

// The failure of a provider call stopped through its context. Whatever the
// call had half-written is removed before this is thrown.
class OperationCancelled : public CancelledError {
public:
    // "Cancelled"
    OperationCancelled();
    // Says what the cancel could not undo.
    explicit OperationCancelled(const QString& message);
};

struct OperationContext {
    // Polled between steps and, in calls that move bytes, at least every
    // 0.1 s while a chunk moves; true stops the call with OperationCancelled.
    // Runs on the calling thread and must be cheap.
    std::function<bool()> cancelled;
    // Bytes moved so far and the whole (-1 while unknown), on the calling
    // thread, at most every 0.1 s and once more at the end.
    std::function<void(qint64 done, qint64 total)> progress;
    // The same cancel as a flag, for calls that wait on the network: the
    // transport tests it while a request is in flight (at least once a second),
    // so a cancel also ends a request the server never answers. May be null.
    const std::atomic_bool* cancel_flag = nullptr;
    // Listings only: a provider that reads a folder in steps reports each
    // step here as well (listing_sink.h); others ignore it. May be null.
    ListingSink* listing_sink = nullptr;
    // Create-only uploads only: the folder written into was made, empty, by
    // the same action, so a name in it is taken only by a writer racing that
    // action. A provider whose writes refuse a taken name by themselves may
    // then leave out its own look for one, which costs a listing per file.
    bool into_new_folder = false;

    // A context cancelled through `flag` alone, which must outlive it.
    static OperationContext watching(const std::atomic_bool& flag);

    bool is_cancelled() const;
    // Throws OperationCancelled when a cancel was asked for.
    void throw_if_cancelled() const;
    void report(qint64 done, qint64 total) const;
};

}  // namespace cvn
