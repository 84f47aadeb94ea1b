// A named connection pane's own menu and the Actions menu's Trash commands
// over every connection: what is offered (cloud_menu_entries), the questions
// and name checks, and the actions handed to the CloudActionRunner, each
// provider call through `operate`. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "window/named_cloud/batch_trash.h"
#include "window/named_cloud/cloud_menu_entries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cvn {

class CloudActionRunner;
class ConnectionStore;
class ExplorerPane;
class Location;
class ProgressReporter;
class ProviderFactory;

namespace ui {
class Prompts;
}

// Uploads local files and folders into `folder` of the connection
// `location` on the action's worker, reporting through `progress`.
using CloudUpload = std::function<void(const Location& location, const QString& folder, const QStringList& paths,
                                       ProgressReporter& progress)>;

// What the menu asks of the window.
struct CloudMenuHooks {
    std::function<ui::Prompts&()> prompts;
    std::function<ConnectionStore&()> store;
    // Builds each provider an action uses, on the worker's thread.
    std::function<const ProviderFactory&()> providers;
    std::function<CloudActionRunner&()> runner;
    std::function<const ExplorerPane&(PaneId pane)> pane;
    std::function<bool()> clipboard_empty;
    std::function<void(PaneId pane)> copy_selection;
    std::function<void(PaneId pane)> cut_selection;
    // Into the pane's folder, or, `into_searched`, the folder its search covers.
    std::function<void(PaneId pane, bool into_searched)> paste;
    // The current row, as a double-click opens it.
    std::function<void(PaneId pane)> open_current;
    // The pane at `path` of its location, listed.
    std::function<void(PaneId pane, const QString& path)> show_path;
    // The connection dialog for `id`, to reconnect it.
    std::function<void(const QString& id, bool reconnect)> configure_cloud;
    // Empty: the upload entries stay disabled.
    CloudUpload upload_paths;
};

class CloudMenu {
public:
    explicit CloudMenu(CloudMenuHooks hooks);

    // The entries for the pane as it is, the clicked row already selected;
    // none, and the reconnect dialog opened, for a disconnected connection.
    std::optional<QList<CloudMenuEntry>> entries(PaneId pane);
    // Carries out a chosen entry.
    void run(PaneId pane, CloudMenuCommand command);
    // "Restore All…" and "Permanently Delete All…" of the Actions menu.
    void batch_trash_menu(BatchTrashOperation operation);

private:
    struct Selected {
        QString name;
        // The item's full path: a search result's own, else the pane's folder and its name.
        QString path;
    };

    bool all_buckets(PaneId pane) const;
    // The selected rows, in row order; a search result without a valid path
    // is refused in a box, and then none.
    std::optional<QList<Selected>> selection(PaneId pane) const;
    // A trimmed name, or none after Cancel, an empty answer or a refusal.
    std::optional<QString> ask_name(const QString& title, const QString& initial = {});
    void create_folder(PaneId pane);
    void rename(PaneId pane);
    void per_item(PaneId pane, CloudMenuCommand command);
    void upload(PaneId pane, bool folder);
    void view_trash(PaneId pane);

    const CloudMenuHooks hooks_;
};

}  // namespace cvn
