#include "cvn/ui/table_sort_order.h"

#include <QTableWidget>

namespace cvn::ui {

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

}  // namespace cvn::ui
