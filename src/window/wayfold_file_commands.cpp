// The window's side of the pane file commands: what its PaneFileCommands
// shows, lists and switches on the window.
#include "window/wayfold.h"

namespace cvn {

// Gives the pane file commands their access to the window: panes, prompts, the progress panel,
// status messages and relisting. Each hook reads the window's members when called, so the commands
// see the current panes and shutdown state.
PaneFileCommandsHooks Wayfold::file_commands_hooks()
{
    return {.pane = [this](PaneId id) -> ExplorerPane& { return pane(id); },
            .prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .panel = [this]() -> OperationProgressPanel& { return *operation_panel_; },
            .relist = [this](PaneId id) { refresh_pane(id); },
            .keep_outcome_shown =
                [this](PaneId id, const QString& text, ui::StatusKind kind) {
                    // The notice is tied to the request the pane awaits at this moment, so a
                    // relist that should carry it has to be started first.
                    listings_->keep_notice(pane(id).request_id(), {text, kind});
                },
            .read_only_connection = [this](PaneId id) { return read_only_connection(id); },
            .provider_for_location = [this](const Location& location) { return provider_for_location(location); },
            .cloud_location = [this] { return locations_.get(CLOUD_ID); },
            .show_in_right_pane =
                [this](const QString& path) {
                    // The studio, any held restore and the search are ended before the pane moves,
                    // so none of them still claims it.
                    close_active_studio();
                    drop_pending_restore(PaneId::Right);
                    search(PaneId::Right).leave();
                    set_location(PaneId::Right, locations_.get(CLOUD_ID));
                    // The path is relative to the location, so it is set after the switch and
                    // before the refresh.
                    pane(PaneId::Right).state().path = path;
                    set_active_pane(PaneId::Right);
                    // The listing refills the selectors as it starts.
                    refresh_pane(PaneId::Right);
                },
            .closing = [this] { return shutdown_.complete(); }};
}

}  // namespace cvn
