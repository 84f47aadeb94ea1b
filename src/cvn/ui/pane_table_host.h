// What a pane table and its frame ask of their window. The table decides
// nothing about files: every drag, drop and key command goes to the host.
#pragma once

#include "cvn/pane_id.h"

#include <QPoint>
#include <QString>
#include <Qt>

#include <optional>

class QMimeData;
class QObject;

namespace cvn::ui {

class DraggableTableWidget;

// The MIME type of the payload a drag from a pane carries.
inline constexpr char PANE_ITEMS_MIME[] = "application/x-wayfold-items";

// The commands of the pane keys and the pane menu.
enum class PaneCommand {
    restore_from_trash,
    permanently_delete,
    create_folder,
    rename,
    delete_items,
    copy,
    cut,
    paste,
    open_preview,
    open_in_document_tool,
    open_in_folivo,
    open_in_image_tool,
    compress_to_zip,
    extract_here,
    view_trash,
    refresh,
    navigate_up,
    select_all,
};

// Whether a drag that started in a pane is running; the pane frames hold
// their re-style back meanwhile.
class PaneDragState {
public:
    PaneDragState() = default;
    PaneDragState(const PaneDragState&) = delete;
    PaneDragState& operator=(const PaneDragState&) = delete;
    virtual ~PaneDragState() = default;

    virtual bool pane_drag_in_progress() const = 0;
};

// `pane` is the table's pane; positions are in the table's viewport
// coordinates; `drag_source` is QDropEvent::source(), the widget the drag
// started in (none for a drag from another program).
class PaneTableHost : public PaneDragState {
public:
    // Starts the drag of the table's selection; the drag runs inside the call.
    virtual void start_custom_drag(DraggableTableWidget& table) = 0;
    // The acceptance rules; a refusal says why in the status line.
    virtual bool can_accept_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                      std::optional<QPoint> position) = 0;
    virtual void handle_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                  std::optional<QPoint> position, Qt::KeyboardModifiers modifiers) = 0;
    // The badge text of an allowed drop.
    virtual QString pane_drop_hint(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                   QPoint position) = 0;
    // Whether the data is a pane payload with at least one item that this
    // same pane's table started: such a drag is accepted at enter even when
    // the pane's own folder refuses it, so a folder row can become its target.
    virtual bool is_own_pane_drag(PaneId pane, const QMimeData& mime, const QObject* drag_source) = 0;
    // A key command on the pane; `select_all` is the table's own.
    virtual void run_pane_command(PaneId pane, PaneCommand command) = 0;
};

}  // namespace cvn::ui
