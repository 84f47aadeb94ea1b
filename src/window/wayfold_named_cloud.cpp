// The window's side of the named-cloud actions: what the runner and the
// connection menu ask of the window, the connection panes' menu, and the
// Actions menu's Trash commands over every connection.
#include "window/wayfold.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/ui/process_status_label.h"
#include "transfers/named_transfer.h"

#include <QMenu>

namespace cvn {

// Supplies the window's side of cloud actions and builds the connection panes' context menu. A
// right click selects the row, asks cloud_menu_ for entries and turns them into menu actions; a
// chosen command goes to run_cloud_menu_command. The menu and the connection transfers both reach
// cloud_actions_ through their hooks, and the runner reports back through its own. All hooks look
// up window members when called, so those objects must exist by then.
CloudActionRunnerHooks Wayfold::cloud_action_runner_hooks()
{
    return {.prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .set_status_tooltip = [this](const QString& text) { status_label->setToolTip(ui::plain_tool_tip(text)); },
            .status_line = [this]() -> QObject* { return status_label; },
            .panel = [this]() -> OperationProgressPanel& { return *operation_panel_; },
            .set_table_enabled = [this](PaneId pane, bool enabled) { table(pane)->setEnabled(enabled); },
            .refresh_all =
                [this](const QString& outcome, ui::StatusKind kind) {
                    // The refresh comes first because it gives the panes new requests; a notice
                    // kept for the old ids would not belong to the listings now running.
                    listing_display_->refresh_all();
                    for (const PaneId pane : BOTH_PANES)
                        listings_->keep_notice(this->pane(pane).request_id(), {outcome, kind});
                }};
}

CloudMenuHooks Wayfold::cloud_menu_hooks(CloudUpload upload_paths)
{
    return {.prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .store = [this]() -> ConnectionStore& { return *connection_store_; },
            .providers = [this]() -> const ProviderFactory& { return providers_; },
            .runner = [this]() -> CloudActionRunner& { return *cloud_actions_; },
            .pane = [this](PaneId pane) -> const ExplorerPane& { return this->pane(pane); },
            .clipboard_empty = [this] { return !clipboard_.entry().has_value(); },
            .copy_selection = [this](PaneId pane) { copy_selection(pane); },
            .cut_selection = [this](PaneId pane) { cut_selection(pane); },
            .paste =
                [this](PaneId pane, bool into_searched) {
                    // Pasting into a searched pane passes its folder as an explicit destination;
                    // otherwise nullopt is passed, and paste_into tells the clipboard there is
                    // none.
                    paste_into(pane, into_searched ? std::optional(snapshot(pane)) : std::nullopt);
                },
            .open_current = [this](PaneId pane) { open_item(pane, current_first_cell(pane)); },
            .show_path =
                [this](PaneId pane, const QString& path) {
                    // Search is left before the path changes, so the refresh lists the folder and
                    // not search results.
                    search(pane).leave();
                    this->pane(pane).state().path = path;
                    refresh_pane(pane);
                },
            .configure_cloud = [this](const QString& id, bool reconnect) { configure_cloud(id, reconnect); },
            .upload_paths = upload_paths ? std::move(upload_paths)
                                         : CloudUpload([this](const Location& location, const QString& folder,
                                                              const QStringList& paths, ProgressReporter& progress) {
                                               // Used only when the caller passed an empty
                                               // upload_paths. The cvn:: is needed because the
                                               // parameter of that name hides the function.
                                               cvn::upload_paths(providers_, location, folder, paths, progress);
                                           })};
}

ConnectionTransfersHooks Wayfold::connection_transfers_hooks()
{
    return {.store = [this]() -> const ConnectionStore& { return *connection_store_; },
            .runner = [this]() -> CloudActionRunner& { return *cloud_actions_; },
            .providers = [this]() -> const ProviderFactory& { return providers_; },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); }};
}

std::optional<QList<CloudMenuEntry>> Wayfold::cloud_menu_entries(PaneId pane, QPoint position)
{
    // Selecting first makes the entries describe the row under the pointer, not an earlier
    // selection.
    select_clicked_row(pane, position);
    return cloud_menu_->entries(pane);
}

void Wayfold::cloud_context_menu(PaneId pane, QPoint position)
{
    const std::optional<QList<CloudMenuEntry>> entries = cloud_menu_entries(pane, position);
    // No list and an empty list are treated alike: no menu opens.
    if (!entries || entries->isEmpty())
        return;
    QMenu menu(this);
    for (const CloudMenuEntry& entry : *entries) {
        QAction* action = menu.addAction(entry.text);
        action->setEnabled(entry.enabled);
        // The command is copied into the lambda, so it does not depend on the loop's entry
        // reference.
        connect(action, &QAction::triggered, this,
                [this, pane, command = entry.command] { run_cloud_menu_command(pane, command); });
    }
    // The position is in viewport coordinates and must be mapped to the screen. exec() blocks
    // until the menu closes, which keeps the local QMenu and its actions alive for the choice.
    menu.exec(table(pane)->viewport()->mapToGlobal(position));
}

}  // namespace cvn
