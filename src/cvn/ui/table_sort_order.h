// The order a sort of one pane-table column gives, worked out without the
// table widget's own sort, which for 100,000 rows held the window for up to
// half a second: most of it went on bookkeeping for every cell.
#pragma once

#include <QString>
#include <Qt>

#include <optional>
#include <vector>

class QTableWidget;

namespace cvn::ui {

// True when every row has a cell in `column` and none sorts before the cell
// above it (after it, descending) as the cells' operator< compares them: a
// stable sort would leave every row where it is.
bool rows_in_sort_order(const QTableWidget& table, int column, Qt::SortOrder order);

// A name cell's place in the order, copied out of the table, so that the
// rows can be put in order on another thread.
struct NameKey {
    bool folder;
    QString key;
    int row;
};

// The keys of `column`, or nothing when a row there has no name cell.
std::optional<std::vector<NameKey>> name_keys(const QTableWidget& table, int column);
// The old row of each new one: folders first either way, then by key.
std::vector<int> rows_in_name_order(std::vector<NameKey> keys, Qt::SortOrder order);

// The old row of each new one in a stable sort of `column` (rows without a
// cell there last, in their order), as the table widget's sortItems orders.
std::vector<int> sorted_rows(const QTableWidget& table, int column, Qt::SortOrder order);

}  // namespace cvn::ui
