// One rename in a pane: the provider's move of `source` to `target` without
// replacing anything there. The provider is the window's (built on the GUI
// thread); for the built-in cloud it is the shared one, which serves several
// threads at once, so the job never closes it.
#pragma once

#include "cvn/job.h"
#include "cvn/pane_id.h"

#include <QString>

#include <memory>

namespace cvn {

class StorageProvider;

class RenameWorker : public Job {
    Q_OBJECT

public:
    static constexpr char DONE_MESSAGE[] = "Success";
    // The move answered that the source was missing.
    static constexpr char FAILED_MESSAGE[] = "Rename failed";

    RenameWorker(PaneId pane, std::shared_ptr<StorageProvider> provider, const QString& source,
                 const QString& target, QObject* parent = nullptr);

    PaneId pane() const { return pane_; }

protected:
    void work() override;
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    const PaneId pane_;
    const std::shared_ptr<StorageProvider> provider_;
    const QString source_;
    const QString target_;
};

}  // namespace cvn
