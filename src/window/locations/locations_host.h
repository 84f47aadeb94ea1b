// What the Locations dialog asks of the window. The dialog only displays and
// forwards: every change is an operation here, after which the window refreshes
// the dialog (LocationsDialog::update_locations). All calls come on the GUI
// thread.
#pragma once

#include "cvn/locations.h"
#include "cvn/pane_id.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace cvn {

class CloudConnectionDialog;
class Preferences;

namespace ui {
class Prompts;
struct SavedLocationOption;
}  // namespace ui

class LocationsHost {
public:
    LocationsHost() = default;
    LocationsHost(const LocationsHost&) = delete;
    LocationsHost& operator=(const LocationsHost&) = delete;
    virtual ~LocationsHost() = default;

    // --- Operations --------------------------------------------------------
    // The add and remove operations throw an error whose what() is the user
    // message (a ValueError or a system failure) and then have changed nothing;
    // the others may throw any error.

    // Records that the first run is done; reports its own save failure.
    virtual void complete_onboarding() = 0;
    // Builds or raises the settings form of the dialog.
    virtual void show_locations() = 0;
    // Starts a discovery run; one already running makes it do nothing.
    virtual void rescan_locations() = 0;
    // Shows the location of `location_id` in `pane`.
    virtual void switch_location(PaneId pane, const QString& location_id) = 0;
    virtual void toggle_location_hidden(const QString& location_id) = 0;
    // Asks for the offline backup's folder and sets it.
    virtual void choose_offline_backup() = 0;
    // Opens the connection dialog: on a new connection when `connection_id` is
    // none, else on that one, to sign in again when `reconnect` is set; the
    // dialog is returned (a host may have none to show).
    virtual CloudConnectionDialog* configure_cloud(const std::optional<QString>& connection_id, bool reconnect) = 0;
    // Adds and registers a user-added folder and returns its location.
    virtual Location add_manual_location(const QString& path, const QString& name) = 0;
    virtual void remove_manual_location(const QString& location_id) = 0;
    virtual void remove_location_entry(const QString& location_id) = 0;
    virtual void remove_saved_location(const QString& saved_id) = 0;
    // `connection_id` without the "connection:" prefix of its location id.
    virtual void remove_cloud_connection(const QString& connection_id) = 0;
    virtual void disconnect_cloud_connection(const QString& connection_id) = 0;

    // --- State read to fill the dialog -------------------------------------

    // The catalogue in display order, named connections included.
    virtual QList<Location> ordered_locations() const = 0;
    // The status word of a row: "Available", "Unavailable", "Not configured",
    // a connection's status in the connection store, ….
    virtual QString location_status(const Location& location) const = 0;
    virtual QList<ui::SavedLocationOption> saved_location_options() const = 0;
    // Read for `offline_backup_root`, `hidden` and `saved_locations`.
    virtual const Preferences& preferences() const = 0;
    virtual bool is_dark_mode() const = 0;
    virtual bool is_discovery_running() const = 0;
    // Every registered location, the unavailable ones among them.
    virtual const LocationRegistry& locations() const = 0;
    virtual const QSet<QString>& unavailable_locations() const = 0;
    // The window's boxes; the dialog opens every box through them.
    virtual ui::Prompts& prompts() const = 0;
};

}  // namespace cvn
