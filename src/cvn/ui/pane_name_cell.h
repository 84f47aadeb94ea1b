// The first cell of a pane row: shows the item's symbol and name, carries the
// row's folder flag, name and path (pane_row_roles.h), and sorts its rows in
// the order the providers list them.
#pragma once

#include <QString>
#include <QTableWidgetItem>

namespace cvn::ui {

class PaneNameCell : public QTableWidgetItem {
public:
    static constexpr int TYPE = QTableWidgetItem::UserType + 1;

    PaneNameCell(const QString& name, bool is_folder, const QString& path);

    // `item` as a name cell, or null when it is of another kind; known by its
    // type, as a sort asks many times.
    static const PaneNameCell* of(const QTableWidgetItem* item)
    {
        return item && item->type() == TYPE ? static_cast<const PaneNameCell*>(item) : nullptr;
    }

    // Folders first in either direction, then names without regard to letter
    // case; a cell of another kind compares by its name role.
    bool operator<(const QTableWidgetItem& other) const override;

    bool is_folder() const { return folder_; }
    // The name as the listing order compares it.
    const QString& sort_key() const { return sort_key_; }

private:
    bool before(bool other_folder, const QString& other_key) const;

    // Kept beside the roles: a sort compares them many times per row.
    bool folder_;
    QString sort_key_;
};

}  // namespace cvn::ui
