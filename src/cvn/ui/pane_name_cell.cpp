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
    : QTableWidgetItem((is_folder ? FOLDER_SYMBOL : FILE_SYMBOL) + name), folder_(is_folder), sort_key_(listing_name_key(name))
{
    setData(USER_ROLE, is_folder);
    setData(NAME_ROLE, name);
    setData(PATH_ROLE, path);
}

bool PaneNameCell::operator<(const QTableWidgetItem& other) const
{
    const bool folder = folder_;
    const auto* other_cell = dynamic_cast<const PaneNameCell*>(&other);
    const bool other_folder = other_cell ? other_cell->folder_ : other.data(USER_ROLE).toBool();
    const QString other_key =
        other_cell ? other_cell->sort_key_ : listing_name_key(other.data(NAME_ROLE).toString());
    // A descending sort asks the same question with the cells swapped; the
    // folder rule is turned round for it so that folders stay on top.
    const QTableWidget* table = tableWidget();
    if (folder != other_folder && table
        && table->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder)
        return other_folder;
    return listed_before(folder, sort_key_, other_folder, other_key);
}

}  // namespace cvn::ui
