// Restores or permanently deletes entries of a bucket's Trash on the built-in
// cloud, each path in order on the all-buckets provider built on the job's
// thread. It stops at the first failure; an entry restored onto a path that
// is taken fails and stays in the Trash.
#pragma once

#include "cvn/job.h"
#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "storage/provider_factory.h"
#include "storage/provider_job.h"

#include <QStringList>

#include <memory>

namespace cvn {

enum class CloudTrashOperation { restore, permanently_delete };

class CloudTrashWorker : public ProviderJob {
    Q_OBJECT

public:
    // `cloud` is the built-in cloud drive's location.
    CloudTrashWorker(PaneId pane, const Location& cloud, const QStringList& paths, CloudTrashOperation operation,
                     ProviderFactory providers, QObject* parent = nullptr);

    PaneId pane() const { return pane_; }
    // "Restored to original location" or "Permanently deleted".
    QString done_message() const;

protected:
    // An entry that is gone fails the job as not found.
    void work() override;

private:
    const PaneId pane_;
    const Location cloud_;
    const QStringList paths_;
    const CloudTrashOperation operation_;
    const ProviderFactory providers_;
};

}  // namespace cvn
