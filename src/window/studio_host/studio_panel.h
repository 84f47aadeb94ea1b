// What every Studio offers the window that hosts it in the right pane: its
// kind, the files it takes, the threads the window waits for when it goes,
// and the signals by which it leaves. The window knows Studios only through
// this base; each Studio keeps its own jobs and close rules.
#pragma once

#include "window/drop/studio_drop.h"
#include "window/shutdown/background_jobs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QThread;

namespace cvn {

class StudioDropTarget;
class StudioHost;
enum class DragPhase;

class StudioPanel : public QWidget {
    Q_OBJECT

public:
    // Named `StudioPanel` with `studioKind` = `kind`, which the window's style
    // sheet selects on. `embedded`: a plain child widget of the right pane's
    // stack, not a window of its own.
    StudioPanel(const QString& kind, QWidget* parent, bool embedded);

    QString kind() const;
    bool embedded() const { return embedded_; }

    // Absolute local files for the Studios that take files from the panes;
    // the others take none, so by default nothing happens.
    virtual void add_paths(const QStringList& paths);
    // Dropped items, for the Studio that works on folders and cloud items
    // as they are.
    virtual void add_drop_sources(const QList<DropSource>& sources);

    // Its background threads, each from its start until it has finished, or
    // none: the main job, the upload or save, and the further ones some
    // Studios run.
    virtual QThread* worker() const;
    virtual QThread* save_worker() const;
    virtual QThread* import_worker() const;
    virtual QThread* preview_worker() const;
    virtual QList<QThread*> workers() const;

    // Every thread it holds in the order leaving stops them: `workers`, then
    // the main job, the save, the import and the preview.
    QList<BackgroundJob> background_jobs() const;
    // Whether one of them still runs.
    bool has_running_thread() const;
    // Refuses runs and drops while true: the main job runs or a save is held.
    bool busy() const;

    // What reads the drags over it, given by the window that hosts it; none
    // before that, and then every drag is refused.
    StudioDropTarget* drop_target() const;
    void set_drop_target(StudioDropTarget* target);

Q_SIGNALS:
    // After its own close handling has accepted a close while embedded.
    void embeddedClosed();
    // The user asks to leave it while its job runs; the job goes on.
    void backgroundRequested();

protected:
    // Every drag over the Studio or any of its children goes to its drop target.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void forward_drag(QDropEvent& event, DragPhase phase);

    const bool embedded_;
    QPointer<StudioDropTarget> drop_target_;
};

// Builds the Studio of one kind embedded, with `parent` (the window) as its
// parent, `host` for what it asks of the window, and the files that the
// Studios taking files at construction get.
using StudioFactory =
    std::function<std::unique_ptr<StudioPanel>(StudioHost& host, QWidget* parent, const QStringList& files)>;

}  // namespace cvn
