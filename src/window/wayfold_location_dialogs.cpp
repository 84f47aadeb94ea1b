// The window's Locations dialogs: the settings form behind "Settings" and the
// first-run welcome, each built once and kept.
#include "window/wayfold.h"

#include "window/after_splash.h"

namespace cvn {

void Wayfold::show_locations()
{
    if (!locations_dialog_)
        locations_dialog_ = new LocationsDialog(*this, false, this);
    locations_dialog_->update_locations();
    locations_dialog_->show();
    locations_dialog_->raise();
    locations_dialog_->activateWindow();
}

void Wayfold::show_onboarding()
{
    run_after_splash(this, [this] {
        if (preferences_.completed || welcome_dialog_)
            return;
        welcome_dialog_ = new LocationsDialog(*this, true, this);
        welcome_dialog_->show();
    });
}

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
