/*
 * Runs drags that start in a pane and decides what a drop on a pane does. A drag packs the
 * selected rows into mime data; while it hovers, the payload is read into a set of sources,
 * checked against the folder under the cursor, and the reading is reused for the next move. A drop
 * reads everything again and builds a transfer. If one of our own drags is still running, the
 * transfer waits until that drag has ended and control is back in the event loop.
 */
#include "window/drop/pane_drag_drop.h"

#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_feedback.h"
#include "cvn/ui/pane_table_host.h"
#include "window/drop/pane_drag_payload.h"
#include "window/panes/explorer_pane.h"

#include <QDrag>
#include <QMimeData>
#include <QTableWidgetItem>
#include <QTimer>

#include <utility>

namespace cvn {
namespace {

// An empty name or "." would lead back to the same folder and ".." to its parent, so none of them
// can name a drop folder.
bool is_usable_folder_name(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

PaneDragDrop::PaneDragDrop(const DropHost& tables, std::function<void(QDrag& drag)> run_drag,
                           PaneDragDropHooks hooks, QObject* parent)
    : QObject(parent), tables_(tables), run_drag_(std::move(run_drag)), hooks_(std::move(hooks))
{
}

void PaneDragDrop::start_custom_drag(ui::DraggableTableWidget& table)
{
    const ExplorerPane& dragged = hooks_.pane(table.pane_id());
    const QList<PaneRow> rows = dragged.selected_rows();
    if (rows.isEmpty())
        return;
    // One such name refuses the whole drag, rather than leaving that row out silently.
    for (const PaneRow& row : rows) {
        if (row.name_not_text) {
            hooks_.show_status(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(row.name), ui::StatusKind::warning);
            return;
        }
    }
    const PaneDragPayload payload{pane_name(dragged.id()), rows, dragged.state().location, dragged.state().path,
                                  dragged.shows_search_results()};
    auto* drag = new QDrag(&table);
    drag->setMimeData(payload.to_mime().release());
    // Set before the drag runs, because the hover and drop handlers called during it depend on
    // this state. Clearing the pending drop and the cached reading keeps the previous drag out of
    // this one.
    pane_drag_in_progress_ = true;
    pending_pane_drop_ = {};
    pane_drag_mime_ = drag->mimeData();
    pane_drag_reading_.reset();
    // The table owns the drag; a table gone during the drag took it along.
    struct DragEnd {
        PaneDragDrop& drops;
        QPointer<QDrag> drag;
        ~DragEnd() { drops.end_pane_drag(drag.data()); }
    } const end{*this, drag};
    // When this returns or throws, the destructor of `end` does the cleanup and releases a waiting
    // drop.
    run_drag_(*drag);
}

void PaneDragDrop::end_pane_drag(QDrag* drag)
{
    pane_drag_in_progress_ = false;
    // The drag owns this mime data, so the pointer must not outlive it: a later object at the same
    // address would pass for this drag's.
    pane_drag_mime_ = nullptr;
    pane_drag_reading_.reset();
    if (drag)
        drag->deleteLater();
    for (const PaneId pane : BOTH_PANES) {
        if (ui::PaneFeedback* feedback = hooks_.pane(pane).table()->pane_feedback())
            feedback->end_drag();
    }
    hooks_.drag_ended();
    // Taken out of the member first, so a drag started later cannot run the same transfer again.
    std::function<void()> action = std::exchange(pending_pane_drop_, {});
    if (!action)
        return;
    // A zero timer starts the transfer only after the drag's call stack has unwound. With `this`
    // as context, it is dropped if this object is destroyed first.
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        // A window that has closed meanwhile starts nothing.
        if (!hooks_.closed())
            action();
    });
}

// Gives the folder row under the cursor, or the pane's current folder whenever there is no such
// row: no position, empty space, a file, or a name or path that cannot be used.
FolderSnapshot PaneDragDrop::pane_drop_destination(PaneId pane, std::optional<QPoint> position) const
{
    const ExplorerPane& target = hooks_.pane(pane);
    const FolderSnapshot folder = target.snapshot();
    if (!position)
        return folder;
    const int row = target.table()->rowAt(position->y());
    const QTableWidgetItem* first = row < 0 ? nullptr : target.table()->item(row, NAME_COLUMN);
    if (!first || !first->data(USER_ROLE).toBool())
        return folder;
    const QString name = first->data(NAME_ROLE).toString();
    if (!is_usable_folder_name(name))
        return folder;
    // Search results may lie in different folders, so their row carries its own path: `docs\2024`
    // becomes `docs/2024`. In a normal listing the name is added to the current folder: `/docs`
    // and `2024` give `/docs/2024`.
    const QString path = target.shows_search_results()
                             ? first->data(PATH_ROLE).toString().replace(QLatin1Char('\\'), QLatin1Char('/'))
                             : folder.path() + QLatin1Char('/') + name;
    if (!safe_path_steps(path))
        return folder;
    return FolderSnapshot(folder.location(), join_provider_path({path}));
}

PaneDragSources PaneDragDrop::pane_drag_sources(const QMimeData& mime, const QObject* drag_source) const
{
    // Without a pane header the drop comes from outside, and a refusal is looked up only if it
    // yields no sources. A header without a payload is reported as unreadable; a payload without a
    // pane name gives an empty result.
    const std::optional<PayloadHeader> header = read_payload_header(mime);
    if (!header) {
        PaneDragSources from{QStringLiteral("external"), drop_sources(mime, tables_), false, {}};
        if (from.sources.isEmpty())
            from.refusal = external_drop_refusal(mime).value_or(QString());
        return from;
    }
    if (!header->payload)
        return {{}, {}, true, {}};
    if (!header->pane)
        return {};
    // Payload items count only while a drag of this object is running and the drag source is the
    // very table of the pane the payload names. Otherwise the pane name is kept but the list of
    // sources is empty.
    const bool trusted =
        pane_drag_in_progress_ && drag_source == hooks_.pane(*pane_from_name(*header->pane)).table();
    return {*header->pane, trusted ? payload_drop_sources(*header->payload, tables_.locations()) : QList<DropSource>(),
            false, {}};
}

std::shared_ptr<const PaneDragDrop::DropReading> PaneDragDrop::read_drop(const QMimeData& mime,
                                                                         const QObject* drag_source, bool fresh)
{
    // Hovering asks for the same reading on many moves, so it is kept for the length of our own
    // drag, recognised by the address of its mime data. Other drags are read each time, and a
    // fresh reading neither uses nor replaces the kept one.
    const bool cacheable = !fresh && pane_drag_in_progress_ && &mime == pane_drag_mime_;
    if (cacheable && pane_drag_reading_)
        return pane_drag_reading_;
    PaneDragSources from = pane_drag_sources(mime, drag_source);
    auto reading = std::make_shared<const DropReading>(
        DropReading{from.pane, from.unreadable, from.refusal, PaneDropCheck(std::move(from.sources))});
    if (cacheable)
        pane_drag_reading_ = reading;
    return reading;
}

std::optional<QString> PaneDragDrop::drop_refusal(PaneId pane, const DropReading& reading,
                                                  std::optional<QPoint> position) const
{
    // What is wrong with the payload itself is reported before anything that depends on the
    // destination.
    if (reading.unreadable)
        return QString::fromUtf8(DROP_UNREADABLE);
    if (!reading.refusal.isEmpty())
        return reading.refusal;
    const FolderSnapshot destination = pane_drop_destination(pane, position);
    // True only when the drop lands in the folder the pane already shows; a subfolder row of the
    // same pane is a different destination.
    const bool onto_own_folder = reading.pane == pane_name(pane) && destination == hooks_.pane(pane).snapshot();
    return reading.check.refusal(destination, hooks_.drop_target(destination), onto_own_folder);
}

bool PaneDragDrop::can_accept_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                        std::optional<QPoint> position)
{
    if (const std::optional<QString> refusal = drop_refusal(pane, *read_drop(mime, drag_source, false), position))
        return reject_pane_drop(*refusal);
    return true;
}

bool PaneDragDrop::reject_pane_drop(const QString& message)
{
    hooks_.show_status(message, ui::StatusKind::warning);
    return false;
}

void PaneDragDrop::handle_pane_drop(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                    std::optional<QPoint> position, Qt::KeyboardModifiers modifiers)
{
    // Read again: the sources may have gone since the drag passed over.
    const std::shared_ptr<const DropReading> reading = read_drop(mime, drag_source, true);
    if (const std::optional<QString> refusal = drop_refusal(pane, *reading, position)) {
        reject_pane_drop(*refusal);
        return;
    }
    const QList<DropSource>& sources = reading->check.sources();
    QList<TransferItem> items;
    items.reserve(sources.size());
    // Everything the transfer needs is copied out of the reading, since it may start after the
    // reading has been dropped.
    for (const DropSource& source : sources) {
        TransferItem item;
        item.name = source.name();
        item.is_dir = source.is_dir();
        item.source_path = source.path();
        items.append(item);
    }
    // Ctrl turns a pane drag into a move; files from outside are copied whatever key is held.
    const bool pane_payload = mime.hasFormat(QLatin1String(ui::PANE_ITEMS_MIME));
    const TransferOperation operation = pane_payload && modifiers.testFlag(Qt::ControlModifier)
                                            ? TransferOperation::cut
                                            : TransferOperation::copy;
    // The path is left empty because each item brings its own source path; the first source's
    // location stands for all of them.
    const FolderSnapshot source_folder(sources.first().location(), QString());
    const FolderSnapshot destination = pane_drop_destination(pane, position);
    const std::optional<PaneId> source_pane = pane_from_name(reading->pane);
    auto action = [this, source_pane, pane, items, operation, source_folder, destination] {
        hooks_.start_transfer(source_pane, pane, items, operation, source_folder, destination);
    };
    // Our own drag is still inside run_drag_ at this point, so end_pane_drag() picks the transfer
    // up. A drop from outside has no such drag to wait for and starts at once.
    if (pane_drag_in_progress_)
        pending_pane_drop_ = std::move(action);
    else
        action();
}

QString PaneDragDrop::pane_drop_hint(PaneId pane, const QMimeData& mime, const QObject* drag_source,
                                     QPoint position)
{
    // The folder is named only when the drag comes from this same pane, where the target may be a
    // subfolder row. The name is the last step of the path: `/docs/2024` shows `2024`.
    if (read_drop(mime, drag_source, false)->pane != pane_name(pane))
        return QStringLiteral("DROP");
    const QString folder = pane_drop_destination(pane, position).path().section(QLatin1Char('/'), -1);
    return QStringLiteral("DROP in the %1 folder").arg(folder);
}

bool PaneDragDrop::is_own_pane_drag(PaneId pane, const QMimeData& mime, const QObject* drag_source)
{
    const std::shared_ptr<const DropReading> reading = read_drop(mime, drag_source, false);
    // A matching pane name is not enough: a payload whose items were not accepted has no sources
    // and does not count as the pane's own drag.
    return reading->pane == pane_name(pane) && !reading->check.sources().isEmpty();
}

}  // namespace cvn
