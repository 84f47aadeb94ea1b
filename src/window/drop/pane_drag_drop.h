// Drags from the panes and drops onto them: the payload, the acceptance rules
// and the transfer a drop becomes. A drop made during a pane drag waits until
// the drag has ended, so that no question opens inside the drag. Positions are
// in the viewport coordinates of the pane's table; `drag_source` is the widget
// a drag started in (QDropEvent::source()). GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/ui/theme.h"
#include "transfers/transfer_job.h"
#include "window/drop/pane_drop_rules.h"
#include "window/drop/studio_drop.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class QDrag;
class QMimeData;

namespace cvn {

class ExplorerPane;

namespace ui {
class DraggableTableWidget;
}

// Who a drag comes from: "left", "right", "external" for another program, or
// empty for a payload naming no pane; and what it carries.
struct PaneDragSources {
    QString pane;
    QList<DropSource> sources;
    // A pane payload that is not UTF-8 JSON text of one object.
    bool unreadable = false;
    // Why a drop from another program holds no sources, naming the item.
    QString refusal;
};

// What drags and drops need of the window they belong to.
struct PaneDragDropHooks {
    // The pane whose table, folder and selection a drag or drop concerns.
    std::function<const ExplorerPane&(PaneId pane)> pane;
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    // Where an accepted drop goes: the window's one way into the transfer queue.
    std::function<void(std::optional<PaneId> source_pane, PaneId target_pane, const QList<TransferItem>& items,
                       TransferOperation operation, const FolderSnapshot& source, const FolderSnapshot& destination)>
        start_transfer;
    // What the rules need to know of a destination's location.
    std::function<DropTarget(const FolderSnapshot& destination)> drop_target;
    // The end of a pane drag: the window's other drop badges go.
    std::function<void()> drag_ended;
    // Whether the window has closed; a held-back drop then starts nothing.
    std::function<bool()> closed;
};

class PaneDragDrop : public QObject {
    Q_OBJECT

public:
    // `tables` says which widgets are the pane tables (a pane payload is
    // trusted only from them) and gives the registry of dropped items.
    // `run_drag` runs a drag to its end.
    PaneDragDrop(const DropHost& tables, std::function<void(QDrag& drag)> run_drag, PaneDragDropHooks hooks,
                 QObject* parent = nullptr);

    // Drags the table's selected rows; runs until the drag ends. A drop that
    // the drag deferred runs afterwards, from the event loop.
    void start_custom_drag(ui::DraggableTableWidget& table);
    bool pane_drag_in_progress() const { return pane_drag_in_progress_; }
    bool has_pending_pane_drop() const { return static_cast<bool>(pending_pane_drop_); }
    // Replaces any drop the running pane drag already holds back.
    void defer_until_pane_drag_ends(std::function<void()> action) { pending_pane_drop_ = std::move(action); }

    // The pane's folder, or the folder row under `position`.
    FolderSnapshot pane_drop_destination(PaneId pane, std::optional<QPoint> position = std::nullopt) const;
    // A pane payload is read only from the table its `pane` names, while that
    // table's own drag runs: any program can forge the format.
    PaneDragSources pane_drag_sources(const QMimeData& mime, const QObject* drag_source) const;

    // The acceptance rules; a refusal is said in the status line and its tool tip.
    bool can_accept_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                              std::optional<QPoint> position);
    // Checks the drop again and turns it into a copy, or a move for a pane
    // payload dropped with Ctrl.
    void handle_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                          std::optional<QPoint> position, Qt::KeyboardModifiers modifiers);
    // "DROP in the {folder} folder" within the pane the drag started in, else "DROP".
    QString pane_drop_hint(PaneId pane, const QMimeData& mime, const QObject* drag_source, QPoint position);
    // A pane payload with items, started by this same pane's table.
    bool is_own_pane_drag(PaneId pane, const QMimeData& mime, const QObject* drag_source);

private:
    // What a drop carries, checked; during a pane drag read once and kept.
    struct DropReading {
        QString pane;
        bool unreadable = false;
        QString refusal;
        PaneDropCheck check;
    };
    std::shared_ptr<const DropReading> read_drop(const QMimeData& mime, const QObject* drag_source, bool fresh);
    std::optional<QString> drop_refusal(PaneId pane, const DropReading& reading, std::optional<QPoint> position) const;
    // Says `message` in the status line; false.
    bool reject_pane_drop(const QString& message);
    // However the drag ended. Its own result is not used: only the transfer moves.
    // `drag` is null when its table went during the drag.
    void end_pane_drag(QDrag* drag);

    const DropHost& tables_;
    const std::function<void(QDrag&)> run_drag_;
    const PaneDragDropHooks hooks_;
    bool pane_drag_in_progress_ = false;
    std::function<void()> pending_pane_drop_;
    // The running pane drag's data and what was read from it.
    const QMimeData* pane_drag_mime_ = nullptr;
    std::shared_ptr<const DropReading> pane_drag_reading_;
};

}  // namespace cvn
