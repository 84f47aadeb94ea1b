// The window's Locations dialogs, forwarded to its LocationDialogs; the
// first-run welcome waits for the splash.
#include "window/wayfold.h"

#include "window/after_splash.h"

namespace cvn {

void Wayfold::show_locations()
{
    location_dialogs_.show_locations();
}

void Wayfold::show_onboarding()
{
    run_after_splash(this, [this] {
        if (!preferences_.completed)
            location_dialogs_.show_welcome();
    });
}

void Wayfold::complete_onboarding()
{
    preferences_.completed = true;
    if (!preferences_.save())
        show_status(QStringLiteral("CVN could not save your welcome preference. Check folder permissions."),
                    ui::StatusKind::failure);
}

void Wayfold::update_location_dialogs()
{
    location_dialogs_.update_all();
}

}  // namespace cvn
