// The table of one pane: six columns that always fit the pane, an empty-state
// message painted in the viewport, and its own mouse selection rules. A press
// on a selected row keeps the whole selection (so it can be dragged), Ctrl
// toggles a row on release, Shift selects from the current row, and a press on
// the empty space below the rows draws a rubber band that selects exactly the
// rows it touches.
//
// Dragging a selected row, drops and the pane keys go to the table's host;
// the table itself only highlights the folder row a drop would land in.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/ui/pane_column_fit.h"
#include "cvn/ui/row_sorter.h"

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTableWidget>

class QRubberBand;

namespace cvn::ui {

class PaneFeedback;
class PaneTableHost;

class DraggableTableWidget : public QTableWidget {
    Q_OBJECT

public:
    explicit DraggableTableWidget(PaneId pane_id, QWidget* parent = nullptr);

    PaneId pane_id() const { return pane_id_; }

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

    // Sorting as the table widget's own (the header shows its indicator and
    // a click sorts by that column), but through a RowSorter, which leaves
    // rows already in order alone and sorts a large table over several turns
    // of the event loop. Changed cells are not moved. Turning it off ends a
    // sort under way.
    void set_sorting_on(bool on);
    bool sorting_on() const { return sorting_on_; }
    // Whether a sort is still moving rows; `sorter().sorted()` tells its end.
    const RowSorter& sorter() const { return sorter_; }

    // Type-to-find: moves to the next row whose name (not its shown text,
    // which begins with the folder or file symbol) starts with what was typed,
    // letter case aside; keys typed in quick succession extend the text.
    void keyboardSearch(const QString& typed) override;

    // The window the table hands drags, drops and key commands to; it must
    // outlive the table or be unset first. Without a host, drags, drops and
    // the pane keys do nothing.
    void set_host(PaneTableHost* host) { host_ = host; }

    // The hint badge attaches itself here; every use is skipped while none is.
    void set_pane_feedback(PaneFeedback* feedback);
    PaneFeedback* pane_feedback() const;

    // The folder row highlighted under a running drop, -1 for none.
    int drop_target_row() const { return drop_target_row_; }
    // Clears the highlight and repaints; the end of every drag calls it.
    void reset_drop_target_row();

Q_SIGNALS:
    // A left press (or an accepted drop) in this table: it becomes the active pane.
    void activePaneChanged(cvn::PaneId pane_id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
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
    void start_drag_once(QPoint pointer);
    void show_drop_feedback(const QDropEvent& event, bool allowed);
    void end_drop_feedback();
    void paint_drop_target_row();
    void paint_empty_message();

    const PaneId pane_id_;
    bool sorting_on_ = false;
    // A member, not a child: it puts back any cells it holds before the
    // table's model goes.
    RowSorter sorter_;
    QString empty_message_;
    QList<int> preferred_widths_;
    QList<bool> user_sized_;
    bool fitting_ = false;

    PaneTableHost* host_ = nullptr;
    QPointer<PaneFeedback> pane_feedback_;
    int drop_target_row_ = -1;

    // State of the current left press; reset by the next one.
    QPoint press_position_;
    int press_row_ = -1;
    bool press_row_selected_ = false;
    bool drag_started_ = false;
    bool ctrl_press_handled_ = false;
    bool deselect_on_release_ = false;

    QString typed_name_;
    QElapsedTimer typing_clock_;

    QRubberBand* rubber_band_ = nullptr;
    QPoint band_origin_;
    bool band_active_ = false;
};

}  // namespace cvn::ui
