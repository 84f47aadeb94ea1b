// The window's internal clipboard of copy, cut and paste, and the keys that
// drive it. The system clipboard never carries files: the tables' own Ctrl+C
// (which would copy a cell's text) is taken over here.
#include "window/wayfold.h"

#include "cvn/ui/draggable_table_widget.h"
#include "transfers/transfer_sources.h"

#include <QKeyEvent>

namespace cvn {
namespace {

bool shows_search_results(const PaneState& state)
{
    return !state.search_query.isEmpty();
}

// The built-in cloud drive's top level holds buckets, which never move.
// (Named connections join with their own runner; a single-bucket one lists
// files at its root.)
bool lists_buckets(const PaneState& state)
{
    return state.location.id() == QLatin1String("cloud") && Wayfold::_join({state.path}).isEmpty()
        && !shows_search_results(state);
}

bool ctrl_only(const QKeyEvent& event)
{
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

}  // namespace

QString Wayfold::result_item_path(PaneId pane, const TransferItem& item) const
{
    const PaneState& state = this->pane(pane).state();
    return cvn::result_item_path(state.path, item, shows_search_results(state));
}

void Wayfold::copy_selection(PaneId pane)
{
    put_selection_on_clipboard(pane, TransferOperation::copy);
}

void Wayfold::cut_selection(PaneId pane)
{
    if (lists_buckets(this->pane(pane).state())) {
        show_status(QStringLiteral("Buckets cannot be moved from the cloud pane"));
        return;
    }
    put_selection_on_clipboard(pane, TransferOperation::cut);
}

void Wayfold::put_selection_on_clipboard(PaneId pane, TransferOperation operation)
{
    const QList<PaneRow> rows = selected_items(pane);
    if (rows.isEmpty())
        return;
    ClipboardEntry entry;
    entry.operation = operation;
    entry.pane = pane_name(pane);
    entry.source = snapshot(pane);
    const bool search = shows_search_results(this->pane(pane).state());
    for (const PaneRow& row : rows) {
        TransferItem item;
        item.name = row.name;
        item.is_dir = row.is_dir;
        item.path = row.path;
        if (search) {
            try {
                item.source_path = result_item_path(pane, item);
            } catch (const std::exception& error) {
                show_status(QString::fromUtf8(error.what()));
                return;
            }
        }
        entry.items.append(item);
    }
    clipboard = entry;
}

void Wayfold::paste_into(PaneId target_pane, const std::optional<FolderSnapshot>& destination)
{
    if (shows_search_results(pane(target_pane).state()) && !destination) {
        show_status(QStringLiteral("Clear search or open a folder before pasting"));
        return;
    }
    if (!clipboard)
        return;
    const ClipboardEntry entry = *clipboard;
    if (entry.operation == TransferOperation::cut)
        clipboard.reset();
    start_transfer(pane_from_name(entry.pane), target_pane, entry.items, entry.operation, entry.source, destination);
}

bool Wayfold::clipboard_key(PaneId pane, const QKeyEvent& event)
{
    if (!ctrl_only(event))
        return false;
    switch (event.key()) {
    case Qt::Key_C:
        copy_selection(pane);
        return true;
    case Qt::Key_X:
        cut_selection(pane);
        return true;
    case Qt::Key_V:
        paste_into(pane);
        return true;
    default:
        return false;
    }
}

void Wayfold::keyPressEvent(QKeyEvent* event)
{
    if (clipboard_key(active_pane_, *event))
        event->accept();
    else
        WayfoldUI::keyPressEvent(event);
}

bool Wayfold::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto* pane_table = qobject_cast<ui::DraggableTableWidget*>(watched)) {
            if (clipboard_key(pane_of(pane_table).id(), *static_cast<QKeyEvent*>(event)))
                return true;
        }
    }
    return WayfoldUI::eventFilter(watched, event);
}

}  // namespace cvn
