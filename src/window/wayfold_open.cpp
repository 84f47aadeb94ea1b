// Opening pane rows: a folder is entered, a ZIP archive extracted, a local
// file opened in place with the default application, and a cloud file
// downloaded into a preview copy first, one at a time.
#include "window/wayfold.h"

#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/plain_tool_tip.h"
#include "cvn/ui/process_status_label.h"
#include "window/open/item_opener.h"
#include "window/open/open_route.h"
#include "window/panes/pane_rows.h"

#include <QTableWidgetItem>

namespace cvn {
namespace {

// A listed "." or ".." (a cloud key "a/../") is neither this folder nor its parent.
const QString DOT_NAME_REFUSAL =
    QStringLiteral("Cannot open “%1”: an item with an empty, “.” or “..” part in its name is no folder of its own.");

}  // namespace

// The lambdas capture only the window and reach its members when called, so the hooks must not be
// used after the window is gone. Prompts and panel come back as references into objects the window
// holds.
ItemOpenerHooks Wayfold::opener_hooks()
{
    return {.show_status = [this](const QString& text, ui::StatusKind kind) { show_status(text, kind); },
            .prompts = [this]() -> ui::Prompts& { return *prompts_; },
            .panel = [this]() -> OperationProgressPanel& { return *operation_panel_; },
            .connection_access = [this](const Location& location) { return named_connection_access(location); },
            .watch_edit = [this](const EditOpening& opening) { cloud_edits_->add(opening); },
            .status_tool_tip = [this](const QString& tip) { status_label->setToolTip(ui::plain_tool_tip(tip)); }};
}

void Wayfold::open_item(PaneId pane, QTableWidgetItem* item)
{
    ExplorerPane& shown = this->pane(pane);
    PaneState& state = shown.state();
    // A click may land on any cell of the row, but the roles read below sit on the name cell.
    QTableWidgetItem* first = item ? shown.table()->item(item->row(), NAME_COLUMN) : nullptr;
    if (!first)
        return;
    // Runs once a real row is known and ahead of the refusals, so even a refused open drops the
    // pending restore.
    drop_pending_restore(pane);
    const QString name = first->data(NAME_ROLE).toString();
    if (first->data(NAME_NOT_TEXT_ROLE).toBool()) {
        show_status(QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg(name));
        return;
    }
    // Tested before a route is chosen, so the refusal covers files and archives as well as
    // folders.
    if (!safe_path_steps(name)) {
        show_status(DOT_NAME_REFUSAL.arg(name), ui::StatusKind::warning);
        return;
    }
    switch (open_route(state.location, first->data(USER_ROLE).toBool(), name)) {
    case OpenRoute::extract_zip:
        extract_zip(pane, first);
        return;
    case OpenRoute::open_file:
        open_file(pane, first);
        return;
    case OpenRoute::enter_folder:
        break;
    }
    // A search hit may lie deeper than the searched folder, so its own stored path is used.
    // Joining the name to the pane's path is right only for a plain listing, where path "docs" and
    // row "2024" are joined. Leaving the results also clears the box and the query before the
    // refresh.
    if (shown.shows_search_results()) {
        state.path = trimmed_provider_path(first->data(PATH_ROLE).toString());
        shown.clear_search_box();
        state.search_query.clear();
    } else {
        state.path = _join({state.path, name});
    }
    refresh_pane(pane);
}

// Follows the same rule as entering a folder, but only computes the path and leaves the pane's
// state alone.
QString Wayfold::opened_path(PaneId pane, const QTableWidgetItem& first) const
{
    const ExplorerPane& shown = this->pane(pane);
    if (shown.shows_search_results())
        return trimmed_provider_path(first.data(PATH_ROLE).toString());
    return _join({shown.state().path, first.data(NAME_ROLE).toString()});
}

void Wayfold::open_file(PaneId pane, QTableWidgetItem* item)
{
    const ExplorerPane& shown = this->pane(pane);
    const QTableWidgetItem* first = item ? shown.table()->item(item->row(), NAME_COLUMN) : nullptr;
    // The preview command passes the table's current item straight in, so a missing item or a
    // folder has to be turned away here too.
    if (!first || first->data(USER_ROLE).toBool())
        return;
    const QString name = first->data(NAME_ROLE).toString();
    const QString path = opened_path(pane, *first);
    const Location& location = shown.state().location;
    if (location.is_local())
        opener_->open_local(location, path, name);
    else
        opener_->open_cloud(location, path, name);
}

void Wayfold::retry_live_cloud()
{
    if (!shows_offline_backup(PaneId::Right))
        return;
    // Copied before the location changes and put back afterwards, so the refresh asks the live
    // cloud for the same folder the backup was showing.
    const QString path = pane(PaneId::Right).state().path;
    set_location(PaneId::Right, locations_.get(CLOUD_ID));
    pane(PaneId::Right).state().path = path;
    refresh_pane(PaneId::Right);
}

}  // namespace cvn
