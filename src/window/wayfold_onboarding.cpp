// The first-run welcome and the window's Locations dialogs.
#include "window/wayfold.h"

namespace cvn {

// Records that the first-run welcome is done, keeping the flag set in memory even when saving
// fails, and refreshes the Locations dialogs that currently exist. The dialog list leaves out null
// pointers, so callers can dereference its entries directly.
void Wayfold::complete_onboarding()
{
    preferences_.completed = true;
    if (!preferences_.save())
        show_status(QStringLiteral("CVN could not save your welcome preference. Check folder permissions."),
                    ui::StatusKind::failure);
}

QList<LocationsDialog*> Wayfold::location_dialogs() const
{
    QList<LocationsDialog*> dialogs;
    for (LocationsDialog* dialog : {welcome_dialog_.data(), locations_dialog_.data()}) {
        if (dialog)
            dialogs.append(dialog);
    }
    return dialogs;
}

void Wayfold::update_location_dialogs()
{
    for (LocationsDialog* dialog : location_dialogs())
        dialog->update_locations();
}

}  // namespace cvn
