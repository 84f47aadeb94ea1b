// The keys of the window's internal clipboard. The system clipboard never
// carries files: the tables' own Ctrl+C (which would copy a cell's text) is
// taken over here.
#include "window/wayfold.h"

#include "cvn/ui/draggable_table_widget.h"
#include "transfers/transfer_sources.h"

#include <QKeyEvent>

namespace cvn {
namespace {

bool ctrl_only(const QKeyEvent& event)
{
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

}  // namespace

QString Wayfold::result_item_path(PaneId pane, const TransferItem& item) const
{
    const ExplorerPane& shown = this->pane(pane);
    return cvn::result_item_path(shown.state().path, item, shown.shows_search_results());
}

void Wayfold::copy_selection(PaneId pane)
{
    clipboard_.copy(this->pane(pane));
}

void Wayfold::cut_selection(PaneId pane)
{
    clipboard_.cut(this->pane(pane));
}

void Wayfold::paste_into(PaneId target_pane, const std::optional<FolderSnapshot>& destination)
{
    if (const std::optional<ClipboardEntry> entry = clipboard_.take_for_paste(pane(target_pane), destination.has_value()))
        start_transfer(pane_from_name(entry->pane), target_pane, entry->items, entry->operation, entry->source,
                       destination);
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
