// What a named-cloud action reports while it runs, and how it is stopped: the
// runner's reporter implements it on the action's worker, tests with a script.
#pragma once

#include "cvn/errors.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace cvn {

inline constexpr char ACTION_CANCELLED[] = "Cancelled. Completed items remain; unfinished moves retain their sources.";

// The failure a cancelled action ends on.
class ActionCancelled : public CancelledError {
public:
    ActionCancelled()
        : CancelledError(QString::fromUtf8(ACTION_CANCELLED))
    {
    }
};

// Called by one thread at a time: the action's, or a file pool's in turn
// (private/locked_progress.h).
class ActionProgress {
public:
    ActionProgress() = default;
    ActionProgress(const ActionProgress&) = delete;
    ActionProgress& operator=(const ActionProgress&) = delete;
    virtual ~ActionProgress() = default;

    // A progress text; also a sign of activity. Throws ActionCancelled once a
    // cancel was asked for.
    virtual void report(const QString& text) = 0;
    // Byte progress of the whole action under an item's text (`total` above
    // 0). Throws ActionCancelled once a cancel was asked for.
    virtual void bytes(const QString& item, qint64 done, qint64 total) = 0;
    // Set by a cancel: provider calls watch it, so it also ends a request in flight.
    virtual const std::atomic_bool& cancel_flag() const = 0;

    bool cancel_requested() const { return cancel_flag().load(); }
    void check_cancelled() const
    {
        if (cancel_requested())
            throw ActionCancelled();
    }
};

}  // namespace cvn
