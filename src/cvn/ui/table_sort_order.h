// Whether a table's rows already stand in the order a sort by one of its
// columns would give them, so that the sort can be skipped.
#pragma once

#include <Qt>

class QTableWidget;

namespace cvn::ui {

// True when every row has a cell in `column` and none sorts before the cell
// above it (after it, descending) as the cells' operator< compares them: a
// stable sort would leave every row where it is.
bool rows_in_sort_order(const QTableWidget& table, int column, Qt::SortOrder order);

}  // namespace cvn::ui
