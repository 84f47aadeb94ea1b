// The window's side of the transfer queue: the panes' folders as the jobs'
// snapshots, what the queue shows and relists on the window, and the
// transfers of named connections it hands over.
#include "window/wayfold.h"

namespace cvn {

TransferQueueHooks Wayfold::transfer_queue_hooks()
{
    return {.prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .panel = [this]() -> OperationProgressPanel& { return *operation_panel_; },
            .relist = [this](PaneId pane) { refresh_pane(pane); },
            .keep_outcome_shown =
                [this](PaneId pane, const QString& text, ui::StatusKind kind) {
                    listings_->keep_notice(this->pane(pane).request_id(), {text, kind});
                },
            .hand_over_named =
                [this](PaneId target_pane, const FolderSnapshot& source, const FolderSnapshot& target,
                       const QList<TransferItem>& items, TransferOperation operation) {
                    connection_transfers_->start(target_pane, source, target, items, operation);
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
