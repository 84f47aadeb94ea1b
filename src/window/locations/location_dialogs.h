// The window's two Locations dialogs: the settings form behind "Settings" and
// the first-run welcome. Each is built once, stays alive while hidden and
// follows every change of the locations. GUI thread only.
#pragma once

#include <QList>
#include <QPointer>

class QWidget;

namespace cvn {

class LocationsDialog;
class LocationsHost;

class LocationDialogs {
public:
    // `host` is what both dialogs show and change; `parent` (the window)
    // parents them.
    LocationDialogs(LocationsHost& host, QWidget* parent);

    // The settings form, built on first use, refreshed, shown and raised.
    void show_locations();
    // Opens the welcome form unless it exists.
    void show_welcome();
    // Refreshes the dialogs that exist, shown or not.
    void update_all();
    // The welcome and settings dialogs that exist, in that order.
    QList<LocationsDialog*> existing() const;

    LocationsDialog* locations_dialog() const { return locations_dialog_; }
    LocationsDialog* welcome_dialog() const { return welcome_dialog_; }

private:
    LocationsHost& host_;
    QWidget* const parent_;
    QPointer<LocationsDialog> welcome_dialog_;
    QPointer<LocationsDialog> locations_dialog_;
};

}  // namespace cvn
