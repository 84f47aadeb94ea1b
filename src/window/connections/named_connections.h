// The window's named connections: the "Configure Cloud" dialogs it keeps
// open, the verifications they run, and the panes kept in step with the store
// after a save, a removal or a disconnect. Every store failure reaches the
// caller before any window state changes. GUI thread only.
#pragma once

#include "cvn/pane_id.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace cvn {

class CloudConnectionDialog;
class ConnectionDialogHost;
class ConnectionStore;
class ConnectionWorker;
class ExplorerPane;
class Location;
class LocationRegistry;

// What the connections need of the window they belong to.
struct NamedConnectionsHooks {
    // The registry every stored connection is registered in.
    std::function<LocationRegistry&()> locations;
    std::function<ExplorerPane&(PaneId pane)> pane;
    // Puts the pane at the root of `location` without listing it.
    std::function<void(PaneId pane, const Location& location)> set_location;
    std::function<void(PaneId pane)> relist;
    // The pane leaves search mode: its searches stop, its query and box are emptied.
    std::function<void(PaneId pane)> leave_search;
    // The registry changed: the selectors and the Locations dialogs follow.
    std::function<void()> locations_changed;
    // A removed connection's location is no longer marked unavailable.
    std::function<void(const QString& location_id)> forget_unavailable;
};

class NamedConnections : public QObject {
    Q_OBJECT

public:
    // `dialog_host` is what each dialog is opened over (the window).
    NamedConnections(ConnectionStore& store, ConnectionDialogHost& dialog_host, NamedConnectionsHooks hooks,
                     QObject* parent = nullptr);
    // Verifications have no parent, and the callback that would delete one
    // that ended just now no longer runs once the window is gone; the window
    // has waited for them.
    ~NamedConnections() override;

    // A modeless "Configure Cloud" for a new connection (none), for editing
    // one, or to reconnect it; kept until it finishes.
    CloudConnectionDialog* configure_cloud(const std::optional<QString>& connection_id, bool reconnect);
    // Registers every stored connection with its current label and relists
    // the panes on connections; those on `reset` go back to its root.
    void sync_cloud_connections(const std::optional<QString>& reset);
    // Deletes the connection and its secret; its panes go to the local drive.
    void remove_cloud_connection(const QString& connection_id);
    // Marks it disconnected and cancels its verifications; its panes show
    // the disconnected message and list nothing.
    void disconnect_cloud_connection(const QString& connection_id);

    // The running verifications. A worker is appended when it starts; when its
    // thread finishes it is removed and deleted later, on the GUI thread.
    QList<ConnectionWorker*>& connection_workers() { return connection_workers_; }
    const QList<ConnectionWorker*>& connection_workers() const { return connection_workers_; }
    // The dialogs open now, oldest first.
    const QList<QPointer<CloudConnectionDialog>>& connection_dialogs() const { return connection_dialogs_; }

private:
    ConnectionStore& store_;
    ConnectionDialogHost& dialog_host_;
    const NamedConnectionsHooks hooks_;
    QList<ConnectionWorker*> connection_workers_;
    QList<QPointer<CloudConnectionDialog>> connection_dialogs_;
};

}  // namespace cvn
