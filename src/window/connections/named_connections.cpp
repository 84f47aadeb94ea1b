/*
 * Keeps the window's registry and panes in step with the connection store. Each change goes to the
 * store first and to the window after it, so an exception from the store leaves panes and registry
 * as they were. Saves and disconnects end in the same sync, which refreshes the registry before it
 * touches a pane; a removal moves the panes away by itself.
 */
#include "window/connections/named_connections.h"

#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "storage/connections/connection_store.h"
#include "window/connections/cloud_connection_dialog.h"
#include "window/connections/connection_worker.h"
#include "window/panes/explorer_pane.h"

#include <QDialog>

#include <utility>

namespace cvn {

NamedConnections::NamedConnections(ConnectionStore& store, ConnectionDialogHost& dialog_host,
                                   NamedConnectionsHooks hooks, QObject* parent)
    : QObject(parent), store_(store), dialog_host_(dialog_host), hooks_(std::move(hooks))
{
}

NamedConnections::~NamedConnections()
{
    // The list is emptied before the workers are deleted, so it never holds a dangling pointer
    // meanwhile.
    qDeleteAll(std::exchange(connection_workers_, {}));
}

CloudConnectionDialog* NamedConnections::configure_cloud(const std::optional<QString>& connection_id, bool reconnect)
{
    auto* dialog = new CloudConnectionDialog(dialog_host_, connection_id, reconnect);
    connection_dialogs_.append(dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        connection_dialogs_.removeAll(dialog);
        // The dialog is still emitting its signal here, so it is deleted later from the event
        // loop.
        dialog->deleteLater();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void NamedConnections::sync_cloud_connections(const std::optional<QString>& reset)
{
    LocationRegistry& locations = hooks_.locations();
    // Holding the shared pointer keeps this set of entries alive for the whole loop.
    const std::shared_ptr<const ConnectionStore::Entries> entries = store_.entries();
    for (const ConnectionEntry& entry : *entries)
        locations.update_metadata(store_.location(entry));
    hooks_.locations_changed();
    for (const PaneId pane : BOTH_PANES) {
        ExplorerPane& shown = hooks_.pane(pane);
        const QString id = shown.state().location.id();
        if (!is_connection_location_id(id) || !locations.contains(id))
            continue;
        const Location record = locations.get(id);
        // With reset "a", a pane on connection "a" returns to its root with an empty search box; a
        // pane on "b" only gets the fresh record and is relisted where it is.
        if (reset && connection_location_id(*reset) == id) {
            hooks_.set_location(pane, record);
            shown.clear_search_box();
        } else {
            shown.state().location = record;
        }
        hooks_.relist(pane);
    }
}

void NamedConnections::remove_cloud_connection(const QString& connection_id)
{
    store_.remove(connection_id);
    LocationRegistry& locations = hooks_.locations();
    const QString id = connection_location_id(connection_id);
    // Panes leave the location before it is taken out of the registry, so none is left on an id
    // that is no longer there.
    for (const PaneId pane : BOTH_PANES) {
        if (hooks_.pane(pane).state().location.id() == id) {
            hooks_.set_location(pane, locations.get(LOCAL_ID));
            hooks_.relist(pane);
        }
    }
    locations.remove(id);
    hooks_.forget_unavailable(id);
    hooks_.locations_changed();
}

// Cloud-file opens of the connection are stopped here once the window has them.
void NamedConnections::disconnect_cloud_connection(const QString& connection_id)
{
    store_.disconnect(connection_id);
    for (ConnectionWorker* worker : std::as_const(connection_workers_)) {
        if (worker->ident() == connection_id)
            worker->cancel();
    }
    // Search mode must end before the sync below, which relists these panes.
    const QString id = connection_location_id(connection_id);
    for (const PaneId pane : BOTH_PANES) {
        if (hooks_.pane(pane).state().location.id() == id)
            hooks_.leave_search(pane);
    }
    sync_cloud_connections(std::nullopt);
}

}  // namespace cvn
