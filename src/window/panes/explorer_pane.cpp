/*
 * Keeps one pane's state and answers which listing result, saved folder or fallback folder still
 * applies to it. show_location resets all of these together, so whatever must outlast a move is
 * set after that call.
 */
#include "window/panes/explorer_pane.h"

#include "cvn/ui/draggable_table_widget.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <set>

namespace cvn {

ExplorerPane::ExplorerPane(PaneId id, const PaneWidgets& widgets, const Location& location)
    : id_(id), widgets_(widgets)
{
    state_.provider = location.backend();
    state_.location = location;
}

FolderSnapshot ExplorerPane::snapshot() const
{
    return FolderSnapshot::from_state(state_);
}

void ExplorerPane::show_location(const Location& location, qint64 request_id)
{
    // Location and provider change together, because other checks read the provider alone.
    state_.location = location;
    state_.provider = location.backend();
    state_.path.clear();
    state_.search_query.clear();
    state_.selected_saved_id.reset();
    request_id_ = request_id;
    saved_cloud_target_.reset();
    cloud_fallback_path_.reset();
}

std::optional<QString> ExplorerPane::cloud_fallback_path() const
{
    // The remembered folder is only hidden elsewhere, not forgotten: it counts again once the pane
    // is back at the local root.
    if (state_.location.id() != LOCAL_ID || !state_.path.isEmpty())
        return std::nullopt;
    return cloud_fallback_path_;
}

void ExplorerPane::clear_search_box()
{
    const QSignalBlocker quiet(widgets_.search);
    widgets_.search->clear();
}

bool ExplorerPane::is_current(qint64 request_id, const QString& path) const
{
    return request_id == request_id_ && path == state_.path;
}

void ExplorerPane::open_saved_cloud_folder(const QString& path)
{
    saved_cloud_target_ = path;
}

bool ExplorerPane::must_find_folder() const
{
    // An unset target equals no path. The target survives leaving the folder, so coming back to it
    // within the same location demands it again.
    return state_.provider == QLatin1String(CLOUD_BACKEND) && !state_.path.isEmpty()
        && saved_cloud_target_ == state_.path;
}

QList<PaneRow> ExplorerPane::selected_rows() const
{
    // Each selected cell reports its row; the set removes repeats and sorts, so cells in rows 4,
    // 2, 4 give 2, 4.
    std::set<int> rows;
    for (const QModelIndex& index : widgets_.table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    QList<PaneRow> items;
    for (const int row : rows) {
        const QTableWidgetItem* first = widgets_.table->item(row, NAME_COLUMN);
        if (!first)
            continue;
        items.append(row_record(*first));
    }
    return items;
}

PaneRow ExplorerPane::row_record(const QTableWidgetItem& first)
{
    return {first.data(NAME_ROLE).toString(), first.data(USER_ROLE).toBool(), first.data(PATH_ROLE).toString(),
            first.data(NAME_NOT_TEXT_ROLE).toBool()};
}

}  // namespace cvn
