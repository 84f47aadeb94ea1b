// The Type cells of the pane tables that still show a fallback label: each
// gets its extension's final label once FileTypeLabels knows it. GUI thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace cvn {

class FileTypeLabels;

namespace ui {

class FileTypeCells : public QObject {
    Q_OBJECT

public:
    // `labels` may go first; cells then keep the label they show.
    explicit FileTypeCells(FileTypeLabels& labels, QObject* parent = nullptr);

    // Called for each file row once it is added. When the name's extension is
    // not cached yet, `type_cell` of `table` gets the final label once it is
    // known, provided the cell still exists and `is_current` (the row's
    // listing is still shown) holds then; an empty test always holds. The
    // first cell of an extension starts its lookup; later ones only wait for it.
    void watch(QTableWidget* table, QTableWidgetItem* type_cell, const QString& name,
               std::function<bool()> is_current);

private:
    struct WaitingCell {
        QPointer<QTableWidget> table;
        QPersistentModelIndex index;
        std::function<bool()> is_current;
    };

    void apply(const QString& extension, const QString& label);

    QPointer<FileTypeLabels> labels_;
    QHash<QString, std::vector<WaitingCell>> pending_;
};

}  // namespace ui
}  // namespace cvn
