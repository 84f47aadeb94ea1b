// An action's progress as a test sees it: every text and byte report kept in
// order, a cancel the test asks for, and a hook on each text (to cancel or
// change a file at a chosen step). Reports come from the action's thread;
// read them once it ended.
#pragma once

#include "transfers/action_progress.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace cvn::test {

class ScriptedProgress final : public ActionProgress {
public:
    struct Bytes {
        QString item;
        qint64 done = 0;
        qint64 total = 0;
    };

    // Runs after each text is kept, on the action's thread.
    std::function<void(const QString& text)> on_report;

    void report(const QString& text) override;
    void bytes(const QString& item, qint64 done, qint64 total) override;
    const std::atomic_bool& cancel_flag() const override { return cancelled_; }

    void cancel() { cancelled_.store(true); }
    QStringList texts() const;
    std::vector<Bytes> byte_reports() const;
    // Whether a kept text contains `part`.
    bool reported(const QString& part) const;

private:
    std::atomic_bool cancelled_{false};
    mutable std::mutex mutex_;
    QStringList texts_;
    std::vector<Bytes> bytes_;
};

}  // namespace cvn::test
