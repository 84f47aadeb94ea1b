#include "cvn/ui/pane_name_cell.h"

#include "cvn/listing_order.h"
#include "cvn/ui/pane_row_roles.h"

#include <QHeaderView>
#include <QTableWidget>

namespace cvn::ui {
namespace {

const QString FOLDER_SYMBOL = QStringLiteral("📁 ");
const QString FILE_SYMBOL = QStringLiteral("📄 ");

}  // namespace

PaneNameCell::PaneNameCell(const QString& name, bool is_folder, const QString& path)
    : QTableWidgetItem((is_folder ? FOLDER_SYMBOL : FILE_SYMBOL) + name, TYPE), folder_(is_folder), sort_key_(listing_name_key(name))
{
    setData(USER_ROLE, is_folder);
    setData(NAME_ROLE, name);
    setData(PATH_ROLE, path);
}

bool PaneNameCell::operator<(const QTableWidgetItem& other) const
{
    // A sort of many rows compares them often: the other key is read in place.
    if (const PaneNameCell* cell = of(&other))
        return before(cell->folder_, cell->sort_key_);
    return before(other.data(USER_ROLE).toBool(), listing_name_key(other.data(NAME_ROLE).toString()));
}

bool PaneNameCell::before(bool other_folder, const QString& other_key) const
{
    // A descending sort asks the same question with the cells swapped; the
    // folder rule is turned round for it so that folders stay on top.
    if (folder_ != other_folder) {
        const QTableWidget* table = tableWidget();
        if (table && table->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder)
            return other_folder;
    }
    return listed_before(folder_, sort_key_, other_folder, other_key);
}

}  // namespace cvn::ui
