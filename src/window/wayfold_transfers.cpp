// The window's side of the transfer queue: the panes' folders as the jobs'
// snapshots, and what the queue shows and relists on the window.
#include "window/wayfold.h"

namespace cvn {

TransferQueueHooks Wayfold::transfer_queue_hooks()
{
    return {.prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .panel = [this]() -> OperationProgressPanel& { return *operation_panel_; },
            .relist = [this](PaneId pane) { refresh_pane(pane); },
            .keep_outcome_shown = [this](PaneId pane, const QString& text, ui::StatusKind kind) {
                listings_->keep_notice(this->pane(pane).request_id(), {text, kind});
            }};
}

void Wayfold::start_transfer(std::optional<PaneId> source_pane, PaneId target_pane,
                             const QList<TransferItem>& items, TransferOperation operation,
                             const std::optional<FolderSnapshot>& source, const std::optional<FolderSnapshot>& destination)
{
    const FolderSnapshot from = source.value_or(source_pane ? snapshot(*source_pane) : FolderSnapshot());
    transfer_queue_->submit(source_pane, target_pane, from, destination.value_or(snapshot(target_pane)), items,
                            operation);
}

QString Wayfold::available_copy_name(PaneId pane, const QString& name,
                                     const std::optional<FolderSnapshot>& destination)
{
    return transfer_queue_->available_copy_name(destination.value_or(snapshot(pane)), name);
}

void Wayfold::_start_next_transfer()
{
    transfer_queue_->start_next();
}

void Wayfold::transfer_progress_current(int percent, const QString& text)
{
    transfer_queue_->progress_current(percent, text);
}

void Wayfold::transfer_complete_current(const JobEnd& end)
{
    transfer_queue_->complete_current(end);
}

void Wayfold::transfer_progress(TransferJob& job, int percent, const QString& text)
{
    transfer_queue_->progress(job, percent, text);
}

void Wayfold::transfer_done(TransferJob& job, const JobEnd& end)
{
    transfer_queue_->done(job, end);
}

}  // namespace cvn
