// The save-back sessions' hooks: what the window tells them of its state and
// lends them for a save.
#include "window/wayfold.h"

#include "window/panes/listing_display.h"

namespace cvn {

CloudEditHooks Wayfold::cloud_edit_hooks()
{
    return {
        // A save waits for every other cloud write, a cloud open and any
        // operation the panel can cancel: one thing at a time on the panel.
        .window_busy = [this] {
            return cloud_actions_->busy() || opener_->active() || operation_panel_->has_operation_cancel_callback();
        },
        .hold_worker = [this](QThread* worker) { cloud_actions_->hold(worker); },
        .panel = [this]() -> OperationProgressPanel& { return *operation_panel_; },
        // Held until the user acts: a save's words outlast the relisting it starts.
        .show_status = [this](const QString& text, ui::StatusKind kind) { show_held_status(text, kind); },
        .prompts = [this]() -> ui::Prompts& { return *prompts_; },
        .refresh_all = [this] { listing_display_->refresh_all(); },
        .free_space = job_free_space_,
    };
}

}  // namespace cvn
