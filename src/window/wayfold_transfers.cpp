// The transfer queue: every copy or move enters through start_transfer, which
// refuses, renames and settles conflicts on the GUI thread; the queued jobs
// then run one TransferWorker at a time and report on the progress panel.
#include "window/wayfold.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/worker_callbacks.h"
#include "cvn/version.h"
#include "storage/provider_factory.h"
#include "storage/storage_provider.h"
#include "transfers/transfer_names.h"
#include "transfers/transfer_sources.h"
#include "transfers/transfer_worker.h"

#include <QStringList>

#include <algorithm>

namespace cvn {
namespace {

const QString CONFLICT_TITLE = QStringLiteral("Duplicate Item(s) Detected");
const QString REPLACE_OR_MERGE = QStringLiteral("Replace / Merge");
const QString KEEP_BOTH = QStringLiteral("Keep Both");
const QString SKIP = QStringLiteral("Skip");
enum ConflictChoice { REPLACE_CHOICE, KEEP_BOTH_CHOICE, SKIP_CHOICE };

bool is_named_connection(const FolderSnapshot& folder)
{
    return is_connection_location_id(folder.location().id());
}

bool at_cloud_top_level(const FolderSnapshot& folder)
{
    return folder.location().is_cloud() && Wayfold::_join({folder.path()}).isEmpty();
}

QString target_path_of(const FolderSnapshot& target, const TransferItem& item)
{
    return Wayfold::_join({target.path(), item.destination()});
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

}  // namespace

void Wayfold::start_transfer(std::optional<PaneId> source_pane, PaneId target_pane,
                             const QList<TransferItem>& items, TransferOperation operation,
                             const std::optional<FolderSnapshot>& source, const std::optional<FolderSnapshot>& destination)
{
    const FolderSnapshot from = source.value_or(source_pane ? snapshot(*source_pane) : FolderSnapshot());
    const FolderSnapshot to = destination.value_or(snapshot(target_pane));
    QList<TransferItem> job_items = items;
    rename_repeated_destinations(job_items);

    if (const std::optional<QString> refusal = transfer_refusal(from, to, job_items, operation)) {
        show_status(*refusal);
        return;
    }
    const bool explicit_sources = std::any_of(job_items.cbegin(), job_items.cend(),
                                              [](const TransferItem& item) { return !item.source_path.isEmpty(); });
    if (!explicit_sources && source_pane == target_pane && from.location() == to.location()
        && _join({from.path()}) == _join({to.path()})) {
        prompts->warning(QStringLiteral("Transfer Error"), QStringLiteral("The source and destination folders are the same."));
        return;
    }
    if (!settle_transfer_conflicts(to, job_items))
        return;

    TransferJob job;
    job.source_pane = source_pane ? pane_name(*source_pane) : QStringLiteral("external");
    job.target_pane = pane_name(target_pane);
    job.source = from;
    job.target = to;
    job.items = job_items;
    job.operation = operation;
    transfer_queue.push_back(std::move(job));
    _start_next_transfer();
}

std::optional<QString> Wayfold::transfer_refusal(const FolderSnapshot& source, const FolderSnapshot& target,
                                                 const QList<TransferItem>& items, TransferOperation operation) const
{
    if (is_named_connection(source) || is_named_connection(target))
        return QString::fromUtf8(NAMED_CONNECTION_TRANSFERS_UNAVAILABLE);
    if (at_cloud_top_level(target))
        return QStringLiteral("Open a cloud bucket before transferring files into it");
    if (operation == TransferOperation::cut && at_cloud_top_level(source) && !every_source_inside_a_bucket(items))
        return QStringLiteral("Buckets cannot be moved from the cloud pane");
    return std::nullopt;
}

// The existence tests and the copy-name search are the GUI thread's own (for
// the cloud, network requests). A test that fails aborts the request with its
// message in the status line, before anything is queued.
bool Wayfold::settle_transfer_conflicts(const FolderSnapshot& target, QList<TransferItem>& items)
{
    try {
        const std::shared_ptr<StorageProvider> provider = provider_for_location(target.location());
        QList<qsizetype> conflicts;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (provider->exists(target_path_of(target, items.at(i))))
                conflicts.append(i);
        }
        if (conflicts.isEmpty())
            return true;

        QList<TransferItem> conflicting;
        for (const qsizetype i : conflicts)
            conflicting.append(items.at(i));
        const std::optional<int> choice = prompts->choose(conflict_question(conflicting));
        if (!choice)
            return false;
        switch (*choice) {
        case REPLACE_CHOICE:
            return true;
        case KEEP_BOTH_CHOICE: {
            // Names other items of this job write are taken too, or two items
            // would land on one file.
            QSet<QString> taken;
            for (const TransferItem& item : std::as_const(items))
                taken.insert(item.destination().toCaseFolded());
            for (const qsizetype i : conflicts) {
                TransferItem& item = items[i];
                item.destination_name = free_copy_name(target, item.name, taken);
                taken.insert(item.destination_name.toCaseFolded());
            }
            return true;
        }
        case SKIP_CHOICE:
            for (auto i = conflicts.crbegin(); i != conflicts.crend(); ++i)
                items.removeAt(*i);
            return !items.isEmpty();
        default:
            return false;
        }
    } catch (const std::exception& error) {
        show_status(QString::fromUtf8(error.what()));
        return false;
    }
}

QString Wayfold::available_copy_name(PaneId pane, const QString& name,
                                     const std::optional<FolderSnapshot>& destination)
{
    return free_copy_name(destination.value_or(snapshot(pane)), name, {});
}

QString Wayfold::free_copy_name(const FolderSnapshot& destination, const QString& name, const QSet<QString>& taken)
{
    const std::shared_ptr<StorageProvider> provider = provider_for_location(destination.location());
    return cvn::available_copy_name(name, [&](const QString& candidate) {
        return taken.contains(candidate.toCaseFolded()) || provider->exists(_join({destination.path(), candidate}));
    });
}

void Wayfold::_start_next_transfer()
{
    // After the shut-down no new job starts; the queue dies with the window.
    if (active_transfer || _shutdown_complete)
        return;
    const auto next = std::find_if(transfer_queue.begin(), transfer_queue.end(),
                                   [](const TransferJob& job) { return job.status == TransferStatus::queued; });
    if (next == transfer_queue.end())
        return;
    TransferJob& job = *next;
    active_transfer = &job;
    job.status = TransferStatus::running;

    const QString direction = transfer_direction_text(job);
    show_status(direction + QStringLiteral("…"));
    begin_operation_progress(direction);

    auto* transfer = create_transfer_worker(job, providers, this);
    job.worker = transfer;
    worker = transfer;
    set_operation_cancel_callback(guarded_cancel(transfer));

    connect(transfer, &TransferWorker::progress_changed, this, &Wayfold::transfer_progress_current);
    connect_worker_signal(transfer, &TransferWorker::bytes_progress, status_label,
                          [this](const QString& label, qint64 done, qint64 total) {
                              update_operation_bytes(label, done, total);
                          });
    connect(transfer, &TransferWorker::completed, this, &Wayfold::transfer_complete_current);
    connect(transfer, &QThread::finished, transfer, &QObject::deleteLater);
    transfer->start();
}

void Wayfold::transfer_progress_current(int percent, const QString& text)
{
    if (active_transfer)
        transfer_progress(*active_transfer, percent, text);
}

void Wayfold::transfer_complete_current(const JobEnd& end)
{
    if (active_transfer)
        transfer_done(*active_transfer, end);
}

void Wayfold::transfer_progress(TransferJob& job, int percent, const QString& text)
{
    const QString shown = transfer_progress_text(job, text);
    if (!shows_byte_progress(job))
        update_operation_progress(shown, percent);
    show_status(shown);
}

// The ended job leaves the queue at once; only the last job of a run of
// queued jobs finishes the panel. The relisting that follows would replace the
// run's outcome in the status line by an item count within moments, so the
// relisted panes show the outcome in its place.
void Wayfold::transfer_done(TransferJob& job, const JobEnd& end)
{
    job.status = transfer_end_status(end);
    const bool more_queued = std::any_of(transfer_queue.cbegin(), transfer_queue.cend(), [&](const TransferJob& other) {
        return &other != &job && other.status == TransferStatus::queued;
    });
    const std::optional<TransferRunOutcome::Summary> summary =
        transfer_run_.job_ended(job, end.succeeded(), end.message(), more_queued);
    QList<PaneId> relisted;
    if (const std::optional<PaneId> source = pane_from_name(job.source_pane))
        relisted.append(*source);
    if (const std::optional<PaneId> target = pane_from_name(job.target_pane); target && !relisted.contains(*target))
        relisted.append(*target);
    if (active_transfer == &job) {
        active_transfer = nullptr;
        worker = nullptr;
    }
    transfer_queue.remove_if([&](const TransferJob& other) { return &other == &job; });

    for (const PaneId pane : std::as_const(relisted))
        refresh_pane(pane);
    if (!summary) {
        _start_next_transfer();
        return;
    }
    finish_operation_progress(summary->ok, summary->panel_text);
    show_status(summary->status_text);
    for (const PaneId pane : std::as_const(relisted))
        listing_notices_.insert(this->pane(pane).request_id(), summary->status_text);
}

}  // namespace cvn
