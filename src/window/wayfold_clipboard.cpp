// The window's internal clipboard. The system clipboard never carries files:
// the tables' Ctrl+C copies rows here, not a cell's text.
#include "window/wayfold.h"

#include "transfers/transfer_sources.h"

namespace cvn {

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

}  // namespace cvn
