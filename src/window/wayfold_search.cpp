// The window's side of the pane searches: what each pane's PaneSearch needs.
#include "window/wayfold.h"

#include "window/panes/listing_rows.h"

namespace cvn {

// Binds one pane's search to the window: the pane id is captured by value, while the pane, its
// rows and the shutdown state are looked up at each call, so a search sees their present state.
// The hooks hold the window's pointer and must not be called after it is gone.
PaneSearchHooks Wayfold::pane_search_hooks(PaneId pane)
{
    return {.pane = [this, pane]() -> ExplorerPane& { return this->pane(pane); },
            .rows = [this, pane]() -> ListingRows& { return listings_->rows(pane); },
            .begin_request = [this, pane] { return listings_->begin(pane); },
            .list_folder = [this, pane] { refresh_pane(pane); },
            .refresh_folder = [this, pane] { listing_display_->refresh_folder(pane); },
            .show_status = [this, pane](const QString& text,
                                        ui::StatusKind kind) { show_listing_status(pane, text, kind); },
            .shows_offline_backup = [this, pane] { return shows_offline_backup(pane); },
            .fall_back_offline =
                [this, pane](const ListingFailure& failure, const QString& notice) {
                    // The folder is read when the failure arrives, so the fallback uses the path
                    // the pane has then.
                    return listing_display_->try_offline_fallback(this->pane(pane).state().path, failure, notice);
                },
            .warn = [this](const QString& title, const QString& text) { prompts_->warning(title, text); },
            .closing = [this] { return shutdown_.complete(); }};
}

}  // namespace cvn
