// Opening files with the user's default application: a local file in place,
// a cloud file once it is downloaded into its preview copy, or, where the
// user accepts save-back, into an editable copy the save-back sessions then
// watch. One cloud open runs at a time. Every download started here, a
// Studio's too, is held until its thread has finished. GUI thread only.
#pragma once

#include "cvn/locations.h"
#include "cvn/ui/theme.h"
#include "window/open/open_cloud_file_worker.h"
#include "window/save_back/cloud_edit_sessions.h"
#include "window/studio_host/named_connection_access.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QUrl;

namespace cvn {

class OperationProgressPanel;
class ProviderFactory;

namespace ui {
class Prompts;
}

// What the opener tells and asks of the window it belongs to.
struct ItemOpenerHooks {
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // The box a failed download opens.
    std::function<ui::Prompts&()> prompts;
    // Where a cloud open's download reports, with its Cancel.
    std::function<OperationProgressPanel&()> panel;
    // The stored settings of a named connection; empty for any other location.
    std::function<NamedConnectionAccess(const Location& location)> connection_access;
    // An editable copy is in place: its session begins before the copy opens.
    std::function<void(const EditOpening& opening)> watch_edit;
    // The status line's tool tip, replacing the one show_status set.
    std::function<void(const QString& tip)> status_tool_tip;
};

class ItemOpener : public QObject {
    Q_OBJECT

public:
    // Opens a local file's URL; false when nothing could.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    ItemOpener(const ProviderFactory& providers, UrlOpener open_url, OpenCloudFileWorker::FreeSpace free_space,
               ItemOpenerHooks hooks, QObject* parent = nullptr);

    // The file at provider path `path` of a local location, opened in place;
    // only a failure is said.
    void open_local(const Location& location, const QString& path, const QString& name);
    // Downloads the file, then opens the copy; refused while another cloud
    // open runs. A writable connection first asks whether the copy is to be
    // edited and saved back (Cancel: nothing happens). Cancel on the
    // progress panel stops the download.
    void open_cloud(const Location& location, const QString& path, const QString& name);
    // A preview copy that nothing opens here (a Studio's input): held until
    // its thread has finished, and never the cloud open the panes wait for.
    OpenCloudFileWorker* start_download(const Location& location, const QString& path, const QString& name);
    // The end of the cloud open: the copy opens, or the cancel or failure is
    // said. True when an application opened the copy.
    bool open_file_done(bool ok, const QString& result, bool cancelled);

    // Every download still running, until its thread has finished.
    const QList<OpenCloudFileWorker*>& workers() const { return workers_; }
    // The open whose result the panes wait for.
    OpenCloudFileWorker* active() const { return active_; }

private:
    OpenCloudFileWorker* hold(const Location& location, const QString& path, const QString& name,
                              const QString& edit_root = {});
    void cloud_open_done(const OpenCloudFileWorker& worker, const JobEnd& end);
    bool open_with_default_application(const QString& absolute_path);

    const ProviderFactory& providers_;
    const UrlOpener open_url_;
    const OpenCloudFileWorker::FreeSpace free_space_;
    const ItemOpenerHooks hooks_;
    QList<OpenCloudFileWorker*> workers_;
    QPointer<OpenCloudFileWorker> active_;
};

}  // namespace cvn
