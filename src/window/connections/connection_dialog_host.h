// What the connection dialog needs of the window that opens it.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace cvn {

class ConnectionStore;
class ConnectionWorker;

class ConnectionDialogHost {
public:
    virtual ~ConnectionDialogHost() = default;

    // The window: the dialog's parent, and the owner of the workers' callbacks.
    virtual QWidget* window_widget() = 0;
    virtual ConnectionStore& connection_store() = 0;
    // The running verifications. A worker is appended when it starts; when its
    // thread finishes it is removed and deleted later, on the GUI thread.
    virtual QList<ConnectionWorker*>& connection_workers() = 0;
    // Reads the store again; the panes showing `reset` go back to its root.
    virtual void sync_cloud_connections(const std::optional<QString>& reset) = 0;
};

}  // namespace cvn
