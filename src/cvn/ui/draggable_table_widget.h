// The table of one pane: six columns that always fit the pane, an empty-state
// message painted in the viewport, and its own mouse selection rules. A press
// on a selected row keeps the whole selection (so it can be dragged), Ctrl
// toggles a row on release, Shift selects from the current row, and a press on
// the empty space below the rows draws a rubber band that selects exactly the
// rows it touches.
#pragma once

#include "cvn/ui/pane_column_fit.h"

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTableWidget>

class QRubberBand;

namespace cvn::ui {

class DraggableTableWidget : public QTableWidget {
    Q_OBJECT

public:
    // `pane_id` is "left" or "right".
    explicit DraggableTableWidget(const QString& pane_id, QWidget* parent = nullptr);

    const QString& pane_id() const { return pane_id_; }

    // Painted centred in the viewport while the table has no rows; an empty
    // text paints nothing.
    void setEmptyMessage(const QString& text);
    const QString& empty_message() const { return empty_message_; }

    // The widths the columns take whenever the pane is wide enough: the
    // defaults, each replaced by the user's last resize of that column.
    const QList<int>& preferred_column_widths() const { return preferred_widths_; }
    // What this table asks of fit_pane_columns: "Location" keeps its title,
    // "Name" takes the spare room until the user sizes it and gives way first.
    PaneColumnNeeds column_needs() const;

    // Type-to-find: moves to the next row whose name (not its shown text,
    // which begins with the folder or file symbol) starts with what was typed,
    // letter case aside; keys typed in quick succession extend the text.
    void keyboardSearch(const QString& typed) override;

Q_SIGNALS:
    // A left press (or an accepted drop) in this table: it becomes the active pane.
    void activePaneChanged(const QString& pane_id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void remember_user_width(int column, int new_width);
    void fit_text_columns_to_font();
    void fit_columns();
    void select_rows(int first, int last);
    void select_rows_in_band(const QRect& band);
    void stop_rubber_band();

    QString pane_id_;
    QString empty_message_;
    QList<int> preferred_widths_;
    QList<bool> user_sized_;
    bool fitting_ = false;

    // State of the current left press; reset by the next one.
    int press_row_ = -1;
    bool ctrl_press_handled_ = false;
    bool deselect_on_release_ = false;

    QString typed_name_;
    QElapsedTimer typing_clock_;

    QRubberBand* rubber_band_ = nullptr;
    QPoint band_origin_;
    bool band_active_ = false;
};

}  // namespace cvn::ui
