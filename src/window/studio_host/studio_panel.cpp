/*
 * Supplies the defaults of a Studio, one view of its threads and the routing of drags. The thread
 * accessors return nothing here; a Studio overrides those it needs, and background_jobs gathers
 * them into the list that has_running_thread checks. busy asks the main job and the save directly,
 * so the other threads never make a Studio busy. Drag events all end at the drop target, which is
 * held weakly and may be absent.
 */
#include "window/studio_host/studio_panel.h"

#include "cvn/job.h"
#include "window/studio_host/studio_drop_target.h"

#include <QDropEvent>
#include <QThread>

#include <algorithm>

namespace cvn {

StudioPanel::StudioPanel(const QString& kind, QWidget* parent, bool embedded)
    : QWidget(parent)
    , embedded_(embedded)
{
    setObjectName(QStringLiteral("StudioPanel"));
    // The property is the only place the kind is stored; kind() reads it back, so changing it
    // later would change the kind.
    setProperty("studioKind", kind);
    if (embedded) {
        setWindowFlags(Qt::Widget);
        setMinimumSize(0, 0);
    }
}

QString StudioPanel::kind() const
{
    return property("studioKind").toString();
}

void StudioPanel::add_paths(const QStringList&) {}

void StudioPanel::add_drop_sources(const QList<DropSource>&) {}

QThread* StudioPanel::worker() const
{
    return nullptr;
}

QThread* StudioPanel::save_worker() const
{
    return nullptr;
}

QThread* StudioPanel::import_worker() const
{
    return nullptr;
}

QThread* StudioPanel::preview_worker() const
{
    return nullptr;
}

QList<QThread*> StudioPanel::workers() const
{
    return {};
}

QList<BackgroundJob> StudioPanel::background_jobs() const
{
    QList<QThread*> threads = workers();
    // Accessors without a thread add null here, which the loop skips.
    threads << worker() << save_worker() << import_worker() << preview_worker();
    QList<BackgroundJob> jobs;
    for (QThread* thread : std::as_const(threads)) {
        if (!thread)
            continue;
        // Jobs on the common base can be asked to stop early; the others are
        // waited for until they end.
        if (auto* job = qobject_cast<Job*>(thread))
            jobs.append(BackgroundJob::of(job));
        else
            jobs.append(BackgroundJob{thread, {}});
    }
    return jobs;
}

bool StudioPanel::has_running_thread() const
{
    const QList<BackgroundJob> jobs = background_jobs();
    return std::any_of(jobs.cbegin(), jobs.cend(),
                       [](const BackgroundJob& job) { return job.thread && job.thread->isRunning(); });
}

bool StudioPanel::busy() const
{
    const QThread* job = worker();
    // The two are judged differently: a main job that has finished no longer counts even if still
    // held, while a save counts for as long as save_worker() returns it, running or not.
    return (job && job->isRunning()) || save_worker();
}

StudioDropTarget* StudioPanel::drop_target() const
{
    return drop_target_;
}

void StudioPanel::set_drop_target(StudioDropTarget* target)
{
    drop_target_ = target;
}

void StudioPanel::dragEnterEvent(QDragEnterEvent* event)
{
    forward_drag(*event, DragPhase::enter);
}

void StudioPanel::dragMoveEvent(QDragMoveEvent* event)
{
    forward_drag(*event, DragPhase::move);
}

void StudioPanel::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (drop_target_)
        drop_target_->hide_badge();
    event->accept();
}

void StudioPanel::dropEvent(QDropEvent* event)
{
    forward_drag(*event, DragPhase::drop);
}

// Qt's enter and move events derive from QDropEvent, so one function serves all three and `phase`
// tells them apart.
void StudioPanel::forward_drag(QDropEvent& event, DragPhase phase)
{
    if (drop_target_)
        drop_target_->handle_drag(event, phase, event.source());
    else
        event.ignore();
}

}  // namespace cvn
