// The pane tables' drags and drops, forwarded to the window's PaneDragDrop.
#include "window/wayfold.h"

#include "cvn/location_ids.h"

namespace cvn {

// Connects the pane tables' drag and drop to the rest of the window. Table events come in through
// the forwarding methods and go to drag_drop_, which reaches back through these hooks to read
// panes, judge a destination, show status and start the transfer. The hooks capture the window
// itself, and the forwarders need drag_drop_ to be set before a table can call them.
PaneDragDropHooks Wayfold::pane_drag_drop_hooks()
{
    return {.pane = [this](PaneId id) -> const ExplorerPane& { return pane(id); },
            .show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .start_transfer =
                [this](std::optional<PaneId> source_pane, PaneId target_pane, const QList<TransferItem>& items,
                       TransferOperation operation, const FolderSnapshot& source, const FolderSnapshot& destination) {
                    start_transfer(source_pane, target_pane, items, operation, source, destination);
                },
            .drop_target =
                [this](const FolderSnapshot& destination) {
                    // Writability is asked only for connection locations; for a local folder the
                    // id test fails first, so unwritable_connection is false without a writability
                    // check. The bucket-list test runs for every destination.
                    return DropTarget{.unwritable_connection =
                                          is_connection_location_id(destination.location().id())
                                          && !writable_connection(*connection_store_, destination),
                                      .bucket_list = lists_buckets(*connection_store_, destination)};
                },
            .drag_ended = [this] { studio_hosting_->hide_drop_badges(); },
            .closed = [this] { return shutdown_.complete(); }};
}

// Means the left pane's table whatever location that pane currently shows, so it may well be
// listing a cloud folder.
const ui::DraggableTableWidget* Wayfold::local_list() const
{
    return table(PaneId::Left);
}

// Likewise fixed to the right pane, not to whichever pane shows the cloud.
const ui::DraggableTableWidget* Wayfold::cloud_list() const
{
    return table(PaneId::Right);
}

void Wayfold::start_custom_drag(ui::DraggableTableWidget& table)
{
    drag_drop_->start_custom_drag(table);
}

bool Wayfold::pane_drag_in_progress() const
{
    return drag_drop_->pane_drag_in_progress();
}

// The action is taken by value and moved on, so whatever it captures must stay valid until it is
// run.
void Wayfold::defer_until_pane_drag_ends(std::function<void()> action)
{
    drag_drop_->defer_until_pane_drag_ends(std::move(action));
}

bool Wayfold::can_accept_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                   std::optional<QPoint> position)
{
    return drag_drop_->can_accept_pane_drop(pane, mime, drag_source, position);
}

void Wayfold::handle_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                               std::optional<QPoint> position, Qt::KeyboardModifiers modifiers)
{
    drag_drop_->handle_pane_drop(pane, mime, drag_source, position, modifiers);
}

QString Wayfold::pane_drop_hint(PaneId pane, const QMimeData& mime, const QObject* drag_source, QPoint position)
{
    return drag_drop_->pane_drop_hint(pane, mime, drag_source, position);
}

bool Wayfold::is_own_pane_drag(PaneId pane, const QMimeData& mime, const QObject* drag_source)
{
    return drag_drop_->is_own_pane_drag(pane, mime, drag_source);
}

}  // namespace cvn
