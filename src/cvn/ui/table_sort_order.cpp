#include "cvn/ui/table_sort_order.h"

#include "cvn/ui/pane_name_cell.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace cvn::ui {
namespace {

constexpr size_t PREFETCH_STEPS = 8;

// A name cell's place in the order, read once per row: comparing cells
// through operator< would visit each cell (scattered over the heap) many
// times.
struct NameKey {
    bool folder;
    QStringView key;
    int row;
};

// The rows in the order of their name cells (folders first either way),
// or nothing when a row of `column` has no name cell.
std::optional<std::vector<int>> rows_by_name(const QTableWidget& table, int column, Qt::SortOrder order)
{
    std::vector<NameKey> keys;
    keys.reserve(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row) {
        const PaneNameCell* cell = PaneNameCell::of(table.item(row, column));
        if (!cell)
            return std::nullopt;
        keys.push_back({cell->is_folder(), cell->sort_key(), row});
    }
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(keys.begin(), keys.end(), [ascending](const NameKey& left, const NameKey& right) {
        if (left.folder != right.folder)
            return left.folder;
        return ascending ? left.key < right.key : right.key < left.key;
    });
    std::vector<int> old_rows;
    old_rows.reserve(keys.size());
    for (const NameKey& key : keys)
        old_rows.push_back(key.row);
    return old_rows;
}

// The old row of each new one: the rows with a cell in `column` in a stable
// sort of those cells, then the rest.
std::vector<int> sorted_rows(const QTableWidget& table, int column, Qt::SortOrder order)
{
    if (std::optional<std::vector<int>> by_name = rows_by_name(table, column, order))
        return *std::move(by_name);
    std::vector<std::pair<const QTableWidgetItem*, int>> sortable;
    std::vector<int> without_cell;
    sortable.reserve(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row) {
        if (const QTableWidgetItem* cell = table.item(row, column))
            sortable.emplace_back(cell, row);
        else
            without_cell.push_back(row);
    }
    std::stable_sort(sortable.begin(), sortable.end(), [order](const auto& left, const auto& right) {
        return order == Qt::AscendingOrder ? *left.first < *right.first : *right.first < *left.first;
    });
    std::vector<int> old_rows;
    old_rows.reserve(size_t(table.rowCount()));
    for (const auto& [cell, row] : sortable)
        old_rows.push_back(row);
    old_rows.insert(old_rows.end(), without_cell.begin(), without_cell.end());
    return old_rows;
}

// The first cell of each selected row, and of the current one, to find the
// rows again once they have moved.
struct RowsToKeep {
    std::vector<const QTableWidgetItem*> selected;
    const QTableWidgetItem* current = nullptr;
};

const QTableWidgetItem* first_cell(const QTableWidget& table, int row)
{
    for (int column = 0; column < table.columnCount(); ++column) {
        if (const QTableWidgetItem* cell = table.item(row, column))
            return cell;
    }
    return nullptr;
}

RowsToKeep rows_to_keep(const QTableWidget& table)
{
    RowsToKeep kept;
    for (const QModelIndex& index : table.selectionModel()->selectedRows())
        kept.selected.push_back(first_cell(table, index.row()));
    if (table.currentRow() >= 0)
        kept.current = first_cell(table, table.currentRow());
    return kept;
}

// The kept rows are selected again as runs of neighbouring rows: a whole
// table selected stays one range, not one per row.
void restore(QTableWidget& table, const RowsToKeep& kept, int current_column)
{
    std::vector<int> rows;
    rows.reserve(kept.selected.size());
    for (const QTableWidgetItem* cell : kept.selected) {
        if (cell)
            rows.push_back(table.row(cell));
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    const QAbstractItemModel* model = table.model();
    const int last_column = table.columnCount() - 1;
    for (size_t first = 0; first < rows.size();) {
        size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        selection.select(model->index(rows[first], 0), model->index(rows[last], last_column));
        first = last + 1;
    }
    QItemSelectionModel* selection_model = table.selectionModel();
    if (kept.current)
        selection_model->setCurrentIndex(model->index(table.row(kept.current), current_column),
                                         QItemSelectionModel::NoUpdate);
    selection_model->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Moves each row to its new place a cycle of the permutation at a time, so
// that every cell is taken and set again while it is still in the cache, and
// rows already in place are not touched.
void move_rows(QTableWidget& table, const std::vector<int>& old_rows)
{
    const int columns = table.columnCount();
    const int rows = int(old_rows.size());
    std::vector<bool> placed(size_t(rows), false);
    std::vector<QTableWidgetItem*> held(static_cast<size_t>(columns), nullptr);
    const auto move_into = [&](int row, int from) {
        for (int c = 0; c < columns; ++c) {
            if (QTableWidgetItem* cell = table.takeItem(from, c))
                table.setItem(row, c, cell);
        }
    };
    for (int start = 0; start < rows; ++start) {
        if (placed[size_t(start)] || old_rows[size_t(start)] == start)
            continue;
        for (int c = 0; c < columns; ++c)
            held[size_t(c)] = table.takeItem(start, c);
        int row = start;
        // The cycle's cells lie all over memory: asking for those a few
        // steps on early lets their reads overlap.
        int ahead = start;
        for (size_t step = 0; step < PREFETCH_STEPS; ++step)
            ahead = old_rows[size_t(ahead)];
        for (int from = old_rows[size_t(row)]; from != start; from = old_rows[size_t(row)]) {
            for (int c = 0; c < columns; ++c)
                __builtin_prefetch(table.item(ahead, c), 1);
            ahead = old_rows[size_t(ahead)];
            move_into(row, from);
            placed[size_t(row)] = true;
            row = from;
        }
        for (int c = 0; c < columns; ++c) {
            if (held[size_t(c)])
                table.setItem(row, c, held[size_t(c)]);
        }
        placed[size_t(row)] = true;
    }
}

}  // namespace

bool rows_in_sort_order(const QTableWidget& table, int column, Qt::SortOrder order)
{
    const QTableWidgetItem* above = nullptr;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* cell = table.item(row, column);
        if (!cell)
            return false;
        if (above && (order == Qt::AscendingOrder ? *cell < *above : *above < *cell))
            return false;
        above = cell;
    }
    return true;
}

void sort_rows(QTableWidget& table, int column, Qt::SortOrder order)
{
    if (rows_in_sort_order(table, column, order))
        return;
    const std::vector<int> old_rows = sorted_rows(table, column, order);
    const RowsToKeep kept = rows_to_keep(table);
    const int current_column = std::max(table.currentColumn(), 0);
    table.selectionModel()->clear();

    // The cells move with the model's signals held: one change for the whole
    // table afterwards costs the view a repaint instead of one per cell.
    QAbstractItemModel* model = table.model();
    {
        const QSignalBlocker quiet(model);
        move_rows(table, old_rows);
    }
    if (!old_rows.empty())
        Q_EMIT model->dataChanged(model->index(0, 0), model->index(int(old_rows.size()) - 1, table.columnCount() - 1));
    restore(table, kept, current_column);
}

}  // namespace cvn::ui
