// Named connections in the window: the connection dialog, and the panes and
// selectors kept in step with the store after a save, a removal or a
// disconnect.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "window/connections/cloud_connection_dialog.h"
#include "window/connections/connection_worker.h"

namespace cvn {

CloudConnectionDialog* Wayfold::configure_cloud(const std::optional<QString>& connection_id, bool reconnect)
{
    auto* dialog = new CloudConnectionDialog(*this, connection_id, reconnect);
    connection_dialogs_.append(dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        connection_dialogs_.removeAll(dialog);
        dialog->deleteLater();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void Wayfold::sync_cloud_connections(const std::optional<QString>& reset)
{
    const std::shared_ptr<const ConnectionStore::Entries> entries = connection_store_->entries();
    for (const ConnectionEntry& entry : *entries)
        locations_.update_metadata(connection_store_->location(entry));
    _sync_selectors();
    update_location_dialogs();
    for (const PaneId pane : BOTH_PANES) {
        ExplorerPane& shown = this->pane(pane);
        const QString id = shown.state().location.id();
        if (!is_connection_location_id(id) || !locations_.contains(id))
            continue;
        const Location record = locations_.get(id);
        if (reset && connection_location_id(*reset) == id) {
            set_location(pane, record);
            shown.clear_search_box();
        } else {
            shown.state().location = record;
        }
        refresh_pane(pane);
    }
}

void Wayfold::remove_cloud_connection(const QString& connection_id)
{
    connection_store_->remove(connection_id);
    const QString id = connection_location_id(connection_id);
    for (const PaneId pane : BOTH_PANES) {
        if (this->pane(pane).state().location.id() == id) {
            set_location(pane, locations_.get(LOCAL_ID));
            refresh_pane(pane);
        }
    }
    locations_.remove(id);
    unavailable_locations_.remove(id);
    _sync_selectors();
    update_location_dialogs();
}

// Searches and cloud-file opens of the connection are stopped here once
// the window has them.
void Wayfold::disconnect_cloud_connection(const QString& connection_id)
{
    connection_store_->disconnect(connection_id);
    for (ConnectionWorker* worker : std::as_const(connection_workers_)) {
        if (worker->ident() == connection_id)
            worker->cancel();
    }
    sync_cloud_connections();
}

}  // namespace cvn
