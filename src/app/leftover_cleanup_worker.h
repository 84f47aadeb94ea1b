// The start's background cleanup of what killed runs left behind.
#pragma once

#include "cvn/cloud/leftover_cleanup.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace cvn {

class LeftoverCleanupWorker : public QThread {
    Q_OBJECT

public:
    explicit LeftoverCleanupWorker(cloud::AccountSettings account, cloud::LeftoverLimits limits = {},
                                   QObject* parent = nullptr);
    // Stops the cleanup at its next step or chunk; safe from any thread.
    void cancel() { cancelled_.store(true); }

Q_SIGNALS:
    // Once, when the cleanup ends: the notice for the user, empty when all went well.
    void cleaned(const QString& notice);

protected:
    void run() override;

private:
    const cloud::AccountSettings account_;
    const cloud::LeftoverLimits limits_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace cvn
