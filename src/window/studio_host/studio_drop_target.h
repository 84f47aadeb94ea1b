// A Studio as one drop target: it reads what is dragged over it, takes it only
// when the Studio can use it, shows a "DROP" badge that follows the cursor
// meanwhile, and hands a drop to the window outside the drag-and-drop loop.
#pragma once

#include "window/drop/studio_drop.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QDropEvent;
class QMimeData;

namespace cvn {

class StudioPanel;

// What a Studio's drop target needs of the window that hosts it; GUI thread.
class StudioDropHost : public DropHost {
public:
    // The Studio shown in the right pane; only it takes drops.
    virtual StudioPanel* active_studio_window() const = 0;
    // A drag from one of the panes is running: a drop made now waits for its end.
    virtual bool pane_drag_in_progress() const = 0;
    // Runs `action` once the running pane drag has ended.
    virtual void defer_until_pane_drag_ends(std::function<void()> action) = 0;
    // What a drop on `studio` delivers.
    virtual void add_dropped_studio_sources(StudioPanel* studio, const QList<DropSource>& sources) = 0;
};

enum class DragPhase { enter, move, drop };

class StudioDropTarget : public QObject {
    Q_OBJECT

public:
    // Interval of the badge's move to the cursor.
    static constexpr int FOLLOW_INTERVAL_MS = 30;
    // The badge sits this far right of and below the cursor.
    static constexpr int BADGE_OFFSET = 18;

    // A child of `studio`, with its badge hidden.
    StudioDropTarget(StudioPanel* studio, StudioDropHost& explorer);

    // `widget` takes drops and every widget below it but the badge does not,
    // so that a drag over any child reaches the Studio; widgets made later
    // keep their own setting.
    void prepare(QWidget* widget);
    // Accepts the drag as a copy, or ignores it: the Studio is not the shown
    // one, the data is no drop this window reads, or the Studio cannot take
    // it now. `drag_source` is the widget the drag started in
    // (QDropEvent::source()). A drop is delivered from the event loop, after
    // a pane drag has ended, never inside the drag.
    void handle_drag(QDropEvent& event, DragPhase phase, const QObject* drag_source);
    // Moves the badge to the cursor, clamped inside the Studio; hides it while
    // the cursor is outside the shown Studio.
    void follow_cursor();
    void hide_badge();

    QLabel* badge() const { return badge_; }
    const QTimer& follow() const { return follow_; }

private:
    // What the current drag carries, read once when it enters and again at
    // the drop: a pane payload may hold thousands of rows.
    const QList<DropSource>& sources_of(const QDropEvent& event, DragPhase phase, const QObject* drag_source);
    void refuse(QDropEvent& event);

    QPointer<StudioPanel> studio_;
    StudioDropHost& explorer_;
    QPointer<QLabel> badge_;
    QTimer follow_;
    const QMimeData* read_mime_ = nullptr;
    QList<DropSource> read_sources_;
};

// Builds the Studio's drop target, prepares the Studio and hands the target
// to it as its `drop_target`.
StudioDropTarget* install_studio_drop(StudioPanel* studio, StudioDropHost& window);

}  // namespace cvn
