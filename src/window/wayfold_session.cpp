// The session the window leaves behind: its size and state, the theme and
// where each pane was, for the next start to open again.
#include "window/wayfold.h"

namespace cvn {

void Wayfold::save_session()
{
    preferences_.dark_mode = dark_mode;
    preferences_.window_maximized = isMaximized();
    preferences_.window_size = isMaximized() ? normalGeometry().size() : size();
    for (const PaneId pane : BOTH_PANES) {
        const PaneState& state = this->pane(pane).state();
        // The backup stands in for the live cloud only while it cannot be
        // reached; the next start tries the live cloud at the same folder.
        const Location& location = shows_offline_backup(pane) ? locations_.get(CLOUD_ID) : state.location;
        preferences_.last_panes.insert(pane_name(pane),
                                      {location.id(), location.backend(), location.root(), state.path});
    }
    session_save_failed_ = !preferences_.save();
    if (session_save_failed_)
        show_status(QStringLiteral("CVN could not save display preferences. Check folder permissions."),
                    ui::StatusKind::failure);
}

void Wayfold::load_session()
{
    if (preferences_.window_size)
        resize_to_available_screen(preferences_.window_size->width(), preferences_.window_size->height());
    pane_restore_.restore_panes(preferences_.last_panes);
}

PaneRestoreHooks Wayfold::pane_restore_hooks()
{
    return {.locations = [this]() -> const LocationRegistry& { return locations_; },
            .preferences = [this]() -> const Preferences& { return preferences_; },
            .cloud_configured = [this] { return b2_configured_; },
            .folder_exists = [this](const QString& folder) { return start_folder_check_(folder); },
            .pane_state = [this](PaneId pane) -> PaneState& { return this->pane(pane).state(); }};
}

}  // namespace cvn
