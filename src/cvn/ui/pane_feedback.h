// The small badge near the pointer over a pane table: "Right-Click or
// Drag-and-Drop" while the pointer rests on a selected row, the drop text
// while a drag is over the table. It stays silent until the first left press
// on its table, and a press of any other button silences it again.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;

namespace cvn::ui {

class DraggableTableWidget;

// Where a badge of `badge` size goes for a pointer at `pointer`, both in the
// viewport's coordinates: 18 px right of and below the pointer, moved back so
// that it never passes the right or bottom edge, and never left of or above 0.
QPoint badge_position(QPoint pointer, QSize badge, QSize viewport);

class PaneFeedback : public QObject {
    Q_OBJECT

public:
    // The pointer's global position; the cursor's unless a test gives one.
    using PointerSource = std::function<QPoint()>;

    // A child of `table`, attached to it as its badge; the badge itself lives
    // on the table's viewport.
    explicit PaneFeedback(DraggableTableWidget* table, PointerSource pointer = {});
    ~PaneFeedback() override;

    // Shows `text` at `size_px` next to the pointer.
    void display(const QString& text, int size_px);
    // The 60 ms poll: shows the hint over a selected row, hides it elsewhere.
    void update_hint();
    // A press on the table; only a left press lets the hint show again.
    void pressed(bool left);
    void suppress();
    // A drag over the table: the drop text when the drop is allowed, no badge otherwise.
    void drag_feedback(bool allowed, const QString& text = QStringLiteral("DROP"));
    // The drag left the table or ended: clears the table's target row.
    void end_drag();

    const QLabel* badge() const;
    bool suppressed() const { return suppressed_; }
    bool dragging() const { return dragging_; }

private:
    void hide_badge();

    QPointer<DraggableTableWidget> table_;
    QPointer<QLabel> badge_;
    PointerSource pointer_;
    QTimer poll_;
    bool suppressed_ = true;
    bool dragging_ = false;
};

}  // namespace cvn::ui
