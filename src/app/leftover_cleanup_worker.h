// The start's background cleanup of what killed runs left behind.
#pragma once

#include "cvn/cloud/leftover_cleanup.h"
#include "cvn/job.h"

#include <QString>

namespace cvn {

class LeftoverCleanupWorker : public Job {
    Q_OBJECT

public:
    // cancel() stops the cleanup at its next step or chunk. Uploads left on
    // named connections go through `connection_uploads`.
    explicit LeftoverCleanupWorker(cloud::AccountSettings account, cloud::ConnectionUploadAbort connection_uploads = {},
                                   cloud::LeftoverLimits limits = {}, QObject* parent = nullptr);

    // After `ended`: the notice for the user, empty when all went well.
    const QString& notice() const { return notice_; }

protected:
    void work() override;

private:
    const cloud::AccountSettings account_;
    const cloud::ConnectionUploadAbort connection_uploads_;
    const cloud::LeftoverLimits limits_;
    QString notice_;
};

}  // namespace cvn
