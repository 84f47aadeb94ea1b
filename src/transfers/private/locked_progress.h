// An action's progress shared by the threads of a file pool: each report
// reaches the action's own progress alone, as it expects, and a cancel is
// seen by every thread at once.
#pragma once

#include "transfers/action_progress.h"

#include <mutex>

namespace cvn {

class LockedProgress final : public ActionProgress {
public:
    explicit LockedProgress(ActionProgress& inner)
        : inner_(inner)
    {
    }

    void report(const QString& text) override
    {
        const std::lock_guard lock(mutex_);
        inner_.report(text);
    }
    void bytes(const QString& item, qint64 done, qint64 total) override
    {
        const std::lock_guard lock(mutex_);
        inner_.bytes(item, done, total);
    }
    const std::atomic_bool& cancel_flag() const override { return inner_.cancel_flag(); }

private:
    ActionProgress& inner_;
    std::mutex mutex_;
};

}  // namespace cvn
