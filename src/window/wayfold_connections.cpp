// Named connections in the window, forwarded to its NamedConnections.
#include "window/wayfold.h"

#include "window/connections/named_connections.h"

namespace cvn {

// Ties the window to the object that manages named connections. The hooks lend it the registry,
// the panes and the window's own refresh steps as lambdas that look members up when called, so it
// works on live state and must not call them after the window is gone. The methods after them pass
// straight through to connections_, which has to exist before any of them runs.
NamedConnectionsHooks Wayfold::named_connections_hooks()
{
    return {.locations = [this]() -> LocationRegistry& { return locations_; },
            .pane = [this](PaneId id) -> ExplorerPane& { return pane(id); },
            .set_location = [this](PaneId id, const Location& location) { set_location(id, location); },
            .relist = [this](PaneId id) { refresh_pane(id); },
            .leave_search = [this](PaneId id) { search(id).leave(); },
            .locations_changed =
                [this] {
                    // Selectors and open dialogs both list the registry's locations, so a change
                    // there has to reach both.
                    _sync_selectors();
                    update_location_dialogs();
                },
            .forget_unavailable =
                [this](const QString& location_id) { catalogue_->set_unavailable(location_id, false); }};
}

CloudConnectionDialog* Wayfold::configure_cloud(const std::optional<QString>& connection_id, bool reconnect)
{
    return connections_->configure_cloud(connection_id, reconnect);
}

void Wayfold::sync_cloud_connections(const std::optional<QString>& reset)
{
    connections_->sync_cloud_connections(reset);
}

void Wayfold::remove_cloud_connection(const QString& connection_id)
{
    connections_->remove_cloud_connection(connection_id);
}

void Wayfold::disconnect_cloud_connection(const QString& connection_id)
{
    connections_->disconnect_cloud_connection(connection_id);
}

QList<ConnectionWorker*>& Wayfold::connection_workers()
{
    return connections_->connection_workers();
}

}  // namespace cvn
