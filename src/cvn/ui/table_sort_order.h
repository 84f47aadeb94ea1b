// Sorting a pane table by one column without the table widget's own sort,
// which for 100,000 rows held the window for up to half a second: most of it
// went on bookkeeping for every cell. Rows already in order are not touched.
#pragma once

#include <Qt>

class QTableWidget;

namespace cvn::ui {

// True when every row has a cell in `column` and none sorts before the cell
// above it (after it, descending) as the cells' operator< compares them: a
// stable sort would leave every row where it is.
bool rows_in_sort_order(const QTableWidget& table, int column, Qt::SortOrder order);

// Puts the rows in the order a stable sort of `column` gives (rows without a
// cell there last, in their order), as the table widget's sortItems would,
// keeping the selected rows and the current row with their cells.
void sort_rows(QTableWidget& table, int column, Qt::SortOrder order);

}  // namespace cvn::ui
