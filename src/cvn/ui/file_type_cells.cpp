/*
 * Cells wait in lists keyed by extension: watch() adds one cell to its list, and the label_known
 * signal makes apply() empty that list in one go.
 */
#include "cvn/ui/file_type_cells.h"

#include "cvn/file_types.h"

#include <QTableWidget>

namespace cvn::ui {

FileTypeCells::FileTypeCells(FileTypeLabels& labels, QObject* parent) : QObject(parent), labels_(&labels)
{
    connect(&labels, &FileTypeLabels::label_known, this, &FileTypeCells::apply);
}

void FileTypeCells::watch(QTableWidget* table, QTableWidgetItem* type_cell, const QString& name,
                          std::function<bool()> is_current)
{
    Q_ASSERT(table && type_cell && type_cell->tableWidget() == table);
    if (!labels_)
        return;
    const QString extension = labels_->request(name);
    if (extension.isEmpty())
        return;
    // A persistent index follows its cell when rows are inserted, removed or sorted, where a
    // stored row number would go stale.
    const QModelIndex index = table->model()->index(type_cell->row(), type_cell->column());
    pending_[extension].push_back({table, QPersistentModelIndex(index), std::move(is_current)});
}

void FileTypeCells::apply(const QString& extension, const QString& label)
{
    // The list leaves the hash before the loop, so a watch() call made while cells are updated
    // cannot change the vector being walked.
    const std::vector<WaitingCell> cells = pending_.take(extension);
    for (const WaitingCell& cell : cells) {
        if (!cell.table || !cell.index.isValid() || (cell.is_current && !cell.is_current()))
            continue;
        if (QTableWidgetItem* item = cell.table->item(cell.index.row(), cell.index.column()))
            item->setText(label);
    }
}

}  // namespace cvn::ui
