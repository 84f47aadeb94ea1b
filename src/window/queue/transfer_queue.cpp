/*
 * Takes copy and move requests through checks and conflict settlement into a list of jobs, and
 * runs them one after another. submit() queues a job and calls start_next(), which makes a worker
 * and connects its signals; the worker's end reaches done(), which removes the job, relists its
 * panes and either starts the next job or reports the outcome of the whole run. active_ points
 * into jobs_ and ties these steps together: it blocks a second start and has to be cleared before
 * its job is erased.
 */
#include "window/queue/transfer_queue.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "cvn/ui/prompts.h"
#include "cvn/ui/worker_callbacks.h"
#include "cvn/version.h"
#include "storage/provider_factory.h"
#include "storage/storage_provider.h"
#include "transfers/transfer_names.h"
#include "transfers/transfer_sources.h"
#include "transfers/transfer_worker.h"
#include "window/progress/operation_progress_panel.h"

#include <QStringList>

#include <algorithm>

namespace cvn {
namespace {

const QString CONFLICT_TITLE = QStringLiteral("Duplicate Item(s) Detected");
const QString REPLACE_OR_MERGE = QStringLiteral("Replace / Merge");
const QString KEEP_BOTH = QStringLiteral("Keep Both");
const QString SKIP = QStringLiteral("Skip");
// These values follow the order of the buttons in conflict_question(), and settle_conflicts()
// switches on the answer with them, so the two have to be changed together.
enum ConflictChoice { REPLACE_CHOICE, KEEP_BOTH_CHOICE, SKIP_CHOICE };
const QString UNSTARTED = QStringLiteral("The transfer could not start.");

bool is_named_connection(const FolderSnapshot& folder)
{
    return is_connection_location_id(folder.location().id());
}

bool at_cloud_top_level(const FolderSnapshot& folder)
{
    // The path is normalised by the join first; one that joins to nothing counts as the top level.
    return folder.location().is_cloud() && join_provider_path({folder.path()}).isEmpty();
}

QString target_path_of(const FolderSnapshot& target, const TransferItem& item)
{
    return join_provider_path({target.path(), item.destination()});
}

// Where the item is taken from: its own checked path (a search result), or
// the source folder and its name.
QString source_path_of(const FolderSnapshot& source, const TransferItem& item)
{
    return item.source_path.isEmpty() ? join_provider_path({source.path(), item.name})
                                      : join_provider_path({item.source_path});
}

// Every item would land on itself, whichever pane it came from: asking
// about conflicts first would offer to replace each with itself.
bool lands_on_itself(const FolderSnapshot& source, const FolderSnapshot& target, const QList<TransferItem>& items)
{
    // all_of is true for an empty list, hence the separate test. One item with a different target
    // path is enough to make the result false.
    return !items.isEmpty() && source.location() == target.location()
           && std::all_of(items.cbegin(), items.cend(), [&](const TransferItem& item) {
                  return source_path_of(source, item) == target_path_of(target, item);
              });
}

ui::ChoiceRequest conflict_question(const QList<TransferItem>& conflicts)
{
    QStringList lines;
    for (const TransferItem& item : conflicts)
        lines.append(QStringLiteral("• ") + item.name);
    return {CONFLICT_TITLE,
            QStringLiteral("These item(s) already exist:\n\n") + lines.join('\n'),
            QStringLiteral("Choose how %1 should handle all conflicts in this transfer.").arg(QLatin1String(APP_NAME)),
            {{REPLACE_OR_MERGE, ui::ChoiceButton::Role::Accept},
             {KEEP_BOTH, ui::ChoiceButton::Role::Action},
             {SKIP, ui::ChoiceButton::Role::Action}}};
}

// The source pane first, then the target pane when it is another one.
QList<PaneId> touched_panes(const TransferJob& job)
{
    // A name that maps to no pane is left out, and a job within one pane lists it once, so done()
    // does not relist the same pane twice.
    QList<PaneId> panes;
    if (const std::optional<PaneId> source = pane_from_name(job.source_pane))
        panes.append(*source);
    if (const std::optional<PaneId> target = pane_from_name(job.target_pane); target && !panes.contains(*target))
        panes.append(*target);
    return panes;
}

}  // namespace

TransferQueue::TransferQueue(const ProviderFactory& providers, TransferQueueHooks hooks, QObject* parent)
    : QObject(parent), providers_(providers), hooks_(std::move(hooks))
{
}

void TransferQueue::submit(std::optional<PaneId> source_pane, PaneId target_pane, const FolderSnapshot& source,
                           const FolderSnapshot& target, const QList<TransferItem>& items, TransferOperation operation)
{
    // A copy, because the renaming here and the conflict answer below both change the items.
    QList<TransferItem> job_items = items;
    // Comes before the branch for named connections, since the hand-over expects repeated names to
    // be settled already.
    rename_repeated_destinations(job_items);
    if (is_named_connection(source) || is_named_connection(target)) {
        hooks_.hand_over_named(target_pane, source, target, job_items, operation);
        return;
    }

    // Needs no existence test, so a refused request ends before settle_conflicts() asks a provider
    // anything.
    if (const std::optional<QString> refused = refusal(source, target, job_items, operation)) {
        hooks_.show_status(*refused, ui::StatusKind::failure);
        return;
    }
    if (lands_on_itself(source, target, job_items)) {
        hooks_.prompts().warning(QStringLiteral("Transfer Error"),
                                 QStringLiteral("The source and destination folders are the same."));
        return;
    }
    // False covers a dismissed question, a failed test and a job whose items were all skipped; in
    // each case nothing is queued.
    if (!settle_conflicts(target, job_items))
        return;

    TransferJob job;
    job.source_pane = source_pane ? pane_name(*source_pane) : QString::fromLatin1(EXTERNAL_PANE);
    job.target_pane = pane_name(target_pane);
    job.source = source;
    job.target = target;
    job.items = job_items;
    job.operation = operation;
    jobs_.push_back(std::move(job));
    // Returns at once while another job runs; done() then picks this one up later.
    start_next();
}

std::optional<QString> TransferQueue::refusal(const FolderSnapshot& source, const FolderSnapshot& target,
                                              const QList<TransferItem>& items, TransferOperation operation) const
{
    if (at_cloud_top_level(target))
        return QString::fromUtf8(OPEN_CLOUD_BUCKET_FIRST);
    // The pane's folder alone does not decide: items can carry their own source path, so a cut
    // from the top level passes when every_source_inside_a_bucket() accepts them all.
    if (operation == TransferOperation::cut && at_cloud_top_level(source) && !every_source_inside_a_bucket(items))
        return QStringLiteral("Buckets cannot be moved from the cloud pane");
    return std::nullopt;
}

// The existence tests and the copy-name search are the GUI thread's own (for
// the cloud, network requests). A test that fails aborts the request with its
// message in the status line, before anything is queued.
bool TransferQueue::settle_conflicts(const FolderSnapshot& target, QList<TransferItem>& items)
{
    // An exception can leave some items already renamed. That does no harm, because false makes
    // submit() drop its local list.
    try {
        const std::shared_ptr<StorageProvider> provider = providers_.shared(target.location());
        // Positions rather than items, because the answer is applied to `items` in place.
        QList<qsizetype> conflicts;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // A "." or ".." would be tested as the target folder or its parent;
            // the job leaves such an item out and names it.
            if (safe_path_steps(items.at(i).destination()) && provider->exists(target_path_of(target, items.at(i))))
                conflicts.append(i);
        }
        if (conflicts.isEmpty())
            return true;

        QList<TransferItem> conflicting;
        for (const qsizetype i : conflicts)
            conflicting.append(items.at(i));
        const std::optional<int> choice = hooks_.prompts().choose(conflict_question(conflicting));
        if (!choice)
            return false;
        switch (*choice) {
        // The items stay as they are, with their destinations still pointing at the existing
        // targets.
        case REPLACE_CHOICE:
            return true;
        case KEEP_BOTH_CHOICE: {
            // Names other items of this job write are taken too, or two items
            // would land on one file.
            QSet<QString> taken;
            for (const TransferItem& item : std::as_const(items))
                taken.insert(item.destination().toCaseFolded());
            // Each new name joins `taken` at once. Two conflicting items that share a name both
            // search from that same item.name, so the second has to pass over the name the first
            // was just given.
            for (const qsizetype i : conflicts) {
                TransferItem& item = items[i];
                item.destination_name = free_copy_name(target, item.name, taken);
                taken.insert(item.destination_name.toCaseFolded());
            }
            return true;
        }
        case SKIP_CHOICE:
            // Removed from the back so that the remaining positions stay valid: with conflicts 1
            // and 3, removing 1 first would move item 3 to position 2.
            for (auto i = conflicts.crbegin(); i != conflicts.crend(); ++i)
                items.removeAt(*i);
            // When every item was in conflict, skipping leaves no job to queue.
            return !items.isEmpty();
        default:
            return false;
        }
    } catch (const std::exception& error) {
        hooks_.show_status(QString::fromUtf8(error.what()), ui::StatusKind::failure);
        return false;
    }
}

QString TransferQueue::available_copy_name(const FolderSnapshot& destination, const QString& name)
{
    // With nothing in `taken`, only what exists in the destination rules a name out.
    return free_copy_name(destination, name, {});
}

QString TransferQueue::free_copy_name(const FolderSnapshot& destination, const QString& name,
                                      const QSet<QString>& taken)
{
    const std::shared_ptr<StorageProvider> provider = providers_.shared(destination.location());
    // The cvn:: prefix is needed because the member function of the same name hides the free one.
    // The lambda looks in `taken` first, which spares an existence request for names this job
    // already uses.
    return cvn::available_copy_name(name, [&](const QString& candidate) {
        return taken.contains(candidate.toCaseFolded())
            || provider->exists(join_provider_path({destination.path(), candidate}));
    });
}

void TransferQueue::start_next()
{
    // This is what keeps the jobs to one at a time: submit() and done() both call here without
    // checking.
    if (active_ || stopped_)
        return;
    const auto next = std::find_if(jobs_.begin(), jobs_.end(),
                                   [](const TransferJob& job) { return job.status == TransferStatus::queued; });
    if (next == jobs_.end())
        return;
    TransferJob& job = *next;
    // Set before the worker is made, so that done() recognises the job as the active one and
    // clears the pointer even when creation throws.
    active_ = &job;
    job.status = TransferStatus::running;

    const QString direction = transfer_direction_text(job);
    hooks_.show_status(direction + QStringLiteral("…"), ui::StatusKind::success);
    OperationProgressPanel& panel = hooks_.panel();
    panel.begin_operation_progress(direction);

    TransferWorker* transfer = nullptr;
    try {
        transfer = create_transfer_worker(job, providers_, this);
    } catch (const std::exception& error) {
        // No provider serves a location: the job fails here and the queue goes on.
        done(job, JobEnd::failure(cloud::job_error_kind(error), QString::fromUtf8(error.what())));
        // done() has erased the job and may already have started the next one, so neither `job`
        // nor the active state may be touched after it.
        return;
    } catch (...) {
        // Anything not derived from std::exception carries no message to show, so a fixed text
        // stands in.
        done(job, JobEnd::failure(JobErrorKind::other, UNSTARTED));
        return;
    }
    job.worker = transfer;
    worker_ = transfer;
    panel.set_operation_cancel_callback(guarded_cancel(transfer));

    // The signals are connected before start(), so that nothing the thread emits early is missed.
    connect(transfer, &TransferWorker::progress_changed, this, &TransferQueue::progress_current);
    connect_worker_signal(transfer, &TransferWorker::bytes_progress, this,
                          [this](const QString& label, qint64 done, qint64 total) {
                              hooks_.panel().update_operation_bytes(label, done, total);
                          });
    connect(transfer, &TransferWorker::ended, this, &TransferQueue::complete_current);
    // The end of the job and the end of the thread are separate: `ended` lets the queue move on,
    // while the worker object is deleted only after its thread has finished.
    connect(transfer, &QThread::finished, transfer, &QObject::deleteLater);
    transfer->start();
}

void TransferQueue::progress_current(int percent, const QString& text)
{
    if (active_)
        progress(*active_, percent, text);
}

void TransferQueue::complete_current(const JobEnd& end)
{
    if (active_)
        done(*active_, end);
}

void TransferQueue::progress(TransferJob& job, int percent, const QString& text)
{
    const QString shown = transfer_progress_text(job, text);
    // A job with byte progress moves the panel through bytes_progress instead, so its percentage
    // is not passed on here; the status line is updated either way.
    if (!shows_byte_progress(job))
        hooks_.panel().update_operation_progress(shown, percent);
    hooks_.show_status(shown, ui::StatusKind::success);
}

// The ended job leaves the queue at once; only the last job of a run of
// queued jobs finishes the panel. The relisting that follows would replace the
// run's outcome in the status line by an item count within moments, so the
// relisted panes show the outcome in its place.
void TransferQueue::done(TransferJob& job, const JobEnd& end)
{
    job.status = transfer_end_status(end);
    // The ending job is still in the list at this point and is left out by address.
    const bool more_queued = std::any_of(jobs_.cbegin(), jobs_.cend(), [&](const TransferJob& other) {
        return &other != &job && other.status == TransferStatus::queued;
    });
    const std::optional<TransferRunOutcome::Summary> summary =
        run_.job_ended(job, end.succeeded(), end.message(), more_queued);
    // Collected now because the job, with its pane names, is destroyed by the removal below.
    const QList<PaneId> relisted = touched_panes(job);
    // Left set, the pointer would dangle after the removal and start_next() would refuse to start
    // anything.
    if (active_ == &job) {
        active_ = nullptr;
        worker_ = nullptr;
    }
    // `job` refers to an erased element from here on; what follows uses only the copies made
    // above.
    jobs_.remove_if([&](const TransferJob& other) { return &other == &job; });

    for (const PaneId pane : relisted)
        hooks_.relist(pane);
    // No summary means that the run goes on, so the panel stays open for the next job.
    if (!summary) {
        start_next();
        return;
    }
    hooks_.panel().finish_operation_progress(summary->ok, summary->panel_text);
    // A failure or cancel stays in the status line until the user acts.
    ui::StatusKind kind = ui::StatusKind::success;
    // A run that only had cancels ends as a warning; otherwise an unsuccessful one shows as a
    // failure.
    if (!summary->ok)
        kind = summary->only_cancelled ? ui::StatusKind::warning : ui::StatusKind::failure;
    hooks_.show_status(summary->status_text, kind);
    // Follows the relisting calls above, as the text takes the place of the item count in those
    // listings.
    for (const PaneId pane : relisted)
        hooks_.keep_outcome_shown(pane, summary->status_text, kind);
}

TransferWorker* TransferQueue::worker() const
{
    return worker_;
}

QList<TransferWorker*> TransferQueue::workers() const
{
    // worker() becomes null as soon as done() runs, while an ended worker remains a child of the
    // queue until its deferred deletion.
    return findChildren<TransferWorker*>(Qt::FindDirectChildrenOnly);
}

}  // namespace cvn
