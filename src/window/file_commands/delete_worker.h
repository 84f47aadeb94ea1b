// A pane's move to Trash: each path in order into the location's trash (the
// local one, or the bucket's ".wayfold-trash"), on a provider built on the
// job's thread. It stops at the first failure; what was trashed before stays
// there. It cannot be cancelled: shut-down waits for its end.
#pragma once

#include "cvn/job.h"
#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "storage/provider_factory.h"
#include "storage/provider_job.h"

#include <QStringList>

#include <memory>

namespace cvn {

class DeleteWorker : public ProviderJob {
    Q_OBJECT

public:
    static constexpr char DONE_MESSAGE[] = "Moved to Trash";

    DeleteWorker(PaneId pane, const Location& location, const QStringList& paths, ProviderFactory providers,
                 QObject* parent = nullptr);

    PaneId pane() const { return pane_; }

Q_SIGNALS:
    // After the i-th of n paths: floor(i × 100 / n) and that path's last part.
    void progress(int percent, const QString& name);

protected:
    // An item that is gone fails the job as not found.
    void work() override;

private:
    const PaneId pane_;
    const Location location_;
    const QStringList paths_;
    const ProviderFactory providers_;
};

}  // namespace cvn
