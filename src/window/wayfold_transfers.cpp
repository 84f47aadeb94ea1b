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

}  // namespace cvn
