/*
 * Creates the two forms of LocationsDialog on demand and holds them through QPointers, which
 * become null when a dialog is deleted, so a later call can build it again. Refreshes go through
 * existing(), which leaves out the null ones.
 */
#include "window/locations/location_dialogs.h"

#include "window/locations/locations_dialog.h"

namespace cvn {

LocationDialogs::LocationDialogs(LocationsHost& host, QWidget* parent) : host_(host), parent_(parent) {}

void LocationDialogs::show_locations()
{
    // The flag picks the form: false for settings, true for the welcome.
    if (!locations_dialog_)
        locations_dialog_ = new LocationsDialog(host_, false, parent_);
    locations_dialog_->update_locations();
    locations_dialog_->show();
    locations_dialog_->raise();
    locations_dialog_->activateWindow();
}

void LocationDialogs::show_welcome()
{
    if (welcome_dialog_)
        return;
    welcome_dialog_ = new LocationsDialog(host_, true, parent_);
    welcome_dialog_->show();
}

QList<LocationsDialog*> LocationDialogs::existing() const
{
    QList<LocationsDialog*> dialogs;
    for (LocationsDialog* dialog : {welcome_dialog_.data(), locations_dialog_.data()}) {
        if (dialog)
            dialogs.append(dialog);
    }
    return dialogs;
}

void LocationDialogs::update_all()
{
    for (LocationsDialog* dialog : existing())
        dialog->update_locations();
}

}  // namespace cvn
