// The pane's context menu and keys: one list of commands, run on the pane
// they were asked of.
#include "window/wayfold.h"

#include "cvn/file_suffix.h"
#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_keys.h"
#include "storage/builtin/cloud_trash_path.h"
#include "window/studio_host/studio_suffixes.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTableWidgetItem>

namespace cvn {
namespace {

// The Studio kind a hand-off entry opens; none for other commands.
std::optional<QString> hand_off_studio(ui::PaneCommand command)
{
    // These kinds must match the ones run_pane_command passes on for the same commands. Otherwise
    // an entry would be enabled for one Studio and open another.
    switch (command) {
    case ui::PaneCommand::open_in_document_tool:
        return QStringLiteral("convert");
    case ui::PaneCommand::open_in_folivo:
        return QStringLiteral("edit");
    case ui::PaneCommand::open_in_image_tool:
        return QStringLiteral("image");
    default:
        return std::nullopt;
    }
}

}  // namespace

// Makes the clicked row the one the menu's commands act on. A click outside the rows, or on a row
// without a name cell, returns null and leaves the selection, current cell and active pane as they
// were.
const QTableWidgetItem* Wayfold::select_clicked_row(PaneId pane, QPoint position)
{
    ui::DraggableTableWidget* pane_table = this->pane(pane).table();
    const int row = pane_table->rowAt(position.y());
    const QTableWidgetItem* first = row < 0 ? nullptr : pane_table->item(row, NAME_COLUMN);
    if (!first)
        return nullptr;
    // A click inside the selection keeps it, and a click elsewhere replaces it. With rows 2 to 4
    // selected, clicking row 3 keeps all three, while clicking row 6 leaves only row 6.
    if (!pane_table->selectionModel()->isRowSelected(row, QModelIndex()))
        pane_table->selectionModel()->select(pane_table->model()->index(row, NAME_COLUMN),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Rename, preview, extract and the Studio hand-offs read the current cell, not the selection,
    // so it must follow the click. NoUpdate moves it without disturbing a selection of several
    // rows.
    pane_table->selectionModel()->setCurrentIndex(pane_table->model()->index(row, NAME_COLUMN),
                                                  QItemSelectionModel::NoUpdate);
    set_active_pane(pane);
    return first;
}

// Asking for the entries is not free of side effects: it first selects the clicked row and may
// change the active pane. The conditions are gathered after that, and without a clicked row the
// row conditions keep their defaults.
QList<PaneMenuEntry> Wayfold::context_menu_entries(PaneId pane, QPoint position)
{
    const ExplorerPane& shown = this->pane(pane);
    PaneMenuConditions conditions;
    if (const QTableWidgetItem* first = select_clicked_row(pane, position)) {
        conditions.row_clicked = true;
        conditions.file_clicked = !first->data(USER_ROLE).toBool();
        conditions.suffix = file_suffix(first->data(NAME_ROLE).toString());
    }
    const PaneState& state = shown.state();
    const bool builtin_cloud = state.location.id() == QLatin1String(CLOUD_ID);
    conditions.searching = shown.shows_search_results();
    conditions.in_trash = builtin_cloud && in_cloud_trash(state.path);
    // An empty path in the built-in cloud means the list of buckets. A search started there also
    // has an empty path but shows hits, so it is left out.
    conditions.bucket_list = builtin_cloud && state.path.isEmpty() && !conditions.searching;
    conditions.clipboard_empty = !clipboard_.entry().has_value();

    QList<PaneMenuEntry> entries = pane_menu_entries(conditions);
    for (PaneMenuEntry& entry : entries) {
        // An entry without a command is a separator, and the code below dereferences the command.
        if (!entry.command)
            continue;
        // A tool not in this build has nothing to open the file in.
        const std::optional<QString> studio = hand_off_studio(*entry.command);
        // This overwrites the flag for each command entry: one with no Studio behind it is
        // enabled, whatever value it arrived with.
        entry.enabled = !studio || studio_hosting_->can_build(*studio);
    }
    return entries;
}

void Wayfold::context_menu(PaneId pane, QPoint position)
{
    // Connection locations have a menu of their own, so nothing below runs for them.
    if (is_connection_location_id(this->pane(pane).state().location.id())) {
        cloud_context_menu(pane, position);
        return;
    }
    QMenu menu(this);
    for (const PaneMenuEntry& entry : context_menu_entries(pane, position)) {
        if (!entry.command) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.text);
        action->setEnabled(entry.enabled);
        // The command is captured by value because the entry list is gone once the loop ends,
        // while the action fires later, inside exec. The final true marks the run as coming from
        // the menu.
        connect(action, &QAction::triggered, this,
                [this, pane, command = *entry.command] { run_pane_command(pane, command, true); });
    }
    // The position is in viewport coordinates, as rowAt expects, so it is mapped from the viewport
    // and not from the table. exec blocks until the menu closes, which keeps the local menu and
    // its actions alive long enough.
    menu.exec(table(pane)->viewport()->mapToGlobal(position));
}

void Wayfold::run_pane_command(PaneId pane, ui::PaneCommand command, bool from_menu)
{
    // A searching pane shows no folder of its own: the menu's paste and new
    // folder go into the folder that was searched.
    const bool into_searched_folder = from_menu && this->pane(pane).shows_search_results();
    switch (command) {
    case ui::PaneCommand::copy:
        copy_selection(pane);
        break;
    case ui::PaneCommand::cut:
        cut_selection(pane);
        break;
    case ui::PaneCommand::paste:
        // A snapshot is passed only for a menu paste over search results; otherwise paste_into
        // gets no explicit target. Creating a folder follows the same rule.
        paste_into(pane, into_searched_folder ? std::optional(snapshot(pane)) : std::nullopt);
        break;
    case ui::PaneCommand::refresh:
        refresh_pane(pane);
        break;
    case ui::PaneCommand::navigate_up:
        navigate_up(pane);
        break;
    case ui::PaneCommand::select_all:
        table(pane)->selectAll();
        break;
    case ui::PaneCommand::open_preview:
        // There may be no current item, or it may be a folder; open_file returns quietly in both
        // cases.
        open_file(pane, table(pane)->currentItem());
        break;
    case ui::PaneCommand::open_in_document_tool:
        open_current_in_studio(pane, QStringLiteral("convert"));
        break;
    case ui::PaneCommand::open_in_folivo:
        open_current_in_studio(pane, QStringLiteral("edit"));
        break;
    case ui::PaneCommand::open_in_image_tool:
        open_current_in_studio(pane, QStringLiteral("image"));
        break;
    case ui::PaneCommand::create_folder:
        create_folder(pane, into_searched_folder ? std::optional(snapshot(pane)) : std::nullopt);
        break;
    case ui::PaneCommand::rename:
        rename_item(pane, table(pane)->currentRow());
        break;
    case ui::PaneCommand::delete_items:
        delete_items(pane);
        break;
    case ui::PaneCommand::view_trash:
        view_trash(pane);
        break;
    case ui::PaneCommand::restore_from_trash:
        restore_trash_items(pane);
        break;
    case ui::PaneCommand::permanently_delete:
        permanently_delete_trash_items(pane);
        break;
    case ui::PaneCommand::compress_to_zip:
        compress_to_zip(pane);
        break;
    case ui::PaneCommand::extract_here:
        extract_zip(pane, current_first_cell(pane));
        break;
    }
}

// Steps from whichever cell is current to the name cell of its row, where the roles are stored.
// The result is null when no cell is current or the row has no name cell, so callers have to allow
// for that.
QTableWidgetItem* Wayfold::current_first_cell(PaneId pane) const
{
    const QTableWidgetItem* current = table(pane)->currentItem();
    return current ? table(pane)->item(current->row(), NAME_COLUMN) : nullptr;
}

void Wayfold::open_current_in_studio(PaneId pane, const QString& kind)
{
    if (const QTableWidgetItem* first = current_first_cell(pane))
        open_in_studio(pane, *first, kind);
}

// The route for key presses: with from_menu false, paste and new folder never receive the searched
// folder as their target.
void Wayfold::run_pane_command(PaneId pane, ui::PaneCommand command)
{
    run_pane_command(pane, command, false);
}

// Keys act on the active pane, which a right-click on a row also sets. A key that maps to a
// command is accepted and goes no further; the rest fall through to the base class.
void Wayfold::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<ui::PaneCommand> command = ui::pane_key_command(event->key(), event->modifiers())) {
        run_pane_command(active_pane_, *command);
        event->accept();
        return;
    }
    WayfoldUI::keyPressEvent(event);
}

}  // namespace cvn
