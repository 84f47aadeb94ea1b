/*
 * Works out a sort as a list holding the old row of each new one, without moving a cell. A column
 * made up of name cells is sorted by keys gathered beforehand, and rows_in_name_order() needs only
 * those keys, not the table. Other columns are compared cell by cell.
 */
#include "cvn/ui/table_sort_order.h"

#include "cvn/ui/pane_name_cell.h"

#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace cvn::ui {

// Each row's key is read once: comparing cells through operator< would visit
// each cell (scattered over the heap) many times.
std::optional<std::vector<NameKey>> name_keys(const QTableWidget& table, int column)
{
    std::vector<NameKey> keys;
    keys.reserve(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row) {
        const PaneNameCell* cell = PaneNameCell::of(table.item(row, column));
        // One missing or different cell rejects the whole column, since a partial key list would
        // lose rows. An empty table still gives an empty list.
        if (!cell)
            return std::nullopt;
        keys.push_back({cell->is_folder(), cell->sort_key(), row});
    }
    return keys;
}

std::vector<int> rows_in_name_order(std::vector<NameKey> keys, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(keys.begin(), keys.end(), [ascending](const NameKey& left, const NameKey& right) {
        // Folders come first in both directions; only the comparison of keys turns round.
        if (left.folder != right.folder)
            return left.folder;
        // The operands are swapped rather than the result negated: equal keys must compare false
        // both ways for a valid sort, and they then keep their present order.
        return ascending ? left.key < right.key : right.key < left.key;
    });
    std::vector<int> old_rows;
    old_rows.reserve(keys.size());
    for (const NameKey& key : keys)
        old_rows.push_back(key.row);
    return old_rows;
}

bool rows_in_sort_order(const QTableWidget& table, int column, Qt::SortOrder order)
{
    const QTableWidgetItem* above = nullptr;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* cell = table.item(row, column);
        if (!cell)
            return false;
        // Only a strictly wrong pair fails, so equal neighbours count as sorted.
        if (above && (order == Qt::AscendingOrder ? *cell < *above : *above < *cell))
            return false;
        above = cell;
    }
    return true;
}

std::vector<int> sorted_rows(const QTableWidget& table, int column, Qt::SortOrder order)
{
    if (std::optional<std::vector<NameKey>> keys = name_keys(table, column))
        return rows_in_name_order(*std::move(keys), order);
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
    // Rows without a cell go last in either direction. With values 5, none, 2, 9 the result is 2,
    // 0, 3, 1 ascending and 3, 0, 2, 1 descending.
    old_rows.insert(old_rows.end(), without_cell.begin(), without_cell.end());
    return old_rows;
}

}  // namespace cvn::ui
