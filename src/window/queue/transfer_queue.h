// The window's transfer queue: every copy or move is checked, its conflicts
// settled with the user and then queued on the GUI thread; the queued jobs run
// one TransferWorker at a time, in order of arrival, and report on the
// progress panel. Once stopped, no job starts any more. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/ui/theme.h"
#include "transfers/transfer_job.h"
#include "transfers/transfer_run_outcome.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <list>
#include <optional>

namespace cvn {

class OperationProgressPanel;
class ProviderFactory;
class TransferWorker;

namespace ui {
class Prompts;
}

// What the queue tells and asks of the window it belongs to.
struct TransferQueueHooks {
    // The same-folder warning and the conflict question.
    std::function<ui::Prompts&()> prompts;
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // Where the running job reports.
    std::function<OperationProgressPanel&()> panel;
    // Lists the pane's folder again after a job touched it.
    std::function<void(PaneId pane)> relist;
    // The relisted pane's listing shows `text` in place of its item count.
    std::function<void(PaneId pane, const QString& text, ui::StatusKind kind)> keep_outcome_shown;
    // A copy or move with a named connection on either side, its repeated
    // names already settled: it runs elsewhere, and nothing of it is queued.
    std::function<void(PaneId target_pane, const FolderSnapshot& source, const FolderSnapshot& target,
                       const QList<TransferItem>& items, TransferOperation operation)>
        hand_over_named;
};

class TransferQueue : public QObject {
    Q_OBJECT

public:
    TransferQueue(const ProviderFactory& providers, TransferQueueHooks hooks, QObject* parent = nullptr);

    // Refusals go to the status line, the same-folder refusal to a warning
    // box; conflicts are settled by one question for the whole job, then the
    // job is queued and the queue started; one with a named connection on
    // either side is handed over instead. No `source_pane`: files dropped
    // from another program.
    void submit(std::optional<PaneId> source_pane, PaneId target_pane, const FolderSnapshot& source,
                const FolderSnapshot& target, const QList<TransferItem>& items, TransferOperation operation);
    // A free "{stem} (copy){suffix}", "(copy 2)", … in `destination`. Throws
    // OperationError when all 9999 are taken; the provider's failures pass through.
    QString available_copy_name(const FolderSnapshot& destination, const QString& name);

    // No job starts after this; the queued ones die with the window.
    void stop() { stopped_ = true; }

    // Jobs waiting or running, in order of arrival; an ended job leaves it.
    const std::list<TransferJob>& jobs() const { return jobs_; }
    const TransferJob* active() const { return active_; }
    TransferWorker* worker() const;
    // The running worker, and ended ones whose threads are still closing.
    QList<TransferWorker*> workers() const;

private:
    // Starts the first queued job when none runs and the queue is not stopped.
    // A job whose worker cannot be made (no provider serves a location) ends
    // failed with that message, and the next one starts.
    void start_next();
    // The running worker's signals; nothing happens while no job is active.
    void progress_current(int percent, const QString& text);
    void complete_current(const JobEnd& end);
    void progress(TransferJob& job, int percent, const QString& text);
    void done(TransferJob& job, const JobEnd& end);

    std::optional<QString> refusal(const FolderSnapshot& source, const FolderSnapshot& target,
                                   const QList<TransferItem>& items, TransferOperation operation) const;
    // Asks the conflict question when targets exist and applies the answer to
    // `items`; false when nothing is to be queued.
    bool settle_conflicts(const FolderSnapshot& target, QList<TransferItem>& items);
    // A free copy name in `destination` that is also none of `taken` (case-folded).
    QString free_copy_name(const FolderSnapshot& destination, const QString& name, const QSet<QString>& taken);

    const ProviderFactory& providers_;
    const TransferQueueHooks hooks_;
    // A list, so that the active job's address survives later arrivals.
    std::list<TransferJob> jobs_;
    TransferJob* active_ = nullptr;
    QPointer<TransferWorker> worker_;
    // Failures and cancels of the current run of queued jobs.
    TransferRunOutcome run_;
    bool stopped_ = false;
};

}  // namespace cvn
