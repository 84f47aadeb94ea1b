/*
 * Shows a small badge beside the pointer on a table's viewport, either a hint over a selected row
 * or the text of a running drag. A timer polls the pointer for the hint, while drag_feedback
 * drives the badge directly and dragging_ keeps the poll out until end_drag. suppressed_ holds the
 * hint back after a drag, a suppress call or a press of another button, until the next left press.
 */
#include "cvn/ui/pane_feedback.h"

#include "cvn/ui/draggable_table_widget.h"

#include <QCursor>
#include <QLabel>

#include <algorithm>

namespace cvn::ui {
namespace {

constexpr int BADGE_OFFSET_PX = 18;
constexpr int POLL_INTERVAL_MS = 60;
constexpr int HINT_SIZE_PX = 11;
constexpr int DROP_TEXT_SIZE_PX = 14;
const QString HINT_TEXT = QStringLiteral("Right-Click or Drag-and-Drop");

QString badge_style(int size_px)
{
    return QStringLiteral(
               "QLabel {background:#087f71;color:white;border-radius:4px;padding:4px 7px;font-size:%1px;}")
        .arg(size_px);
}

}  // namespace

// With the pointer at (190, 50), a 60 x 20 badge and a 200 x 300 viewport, x is cut from 208 to
// 140 and y is 68.
QPoint badge_position(QPoint pointer, QSize badge, QSize viewport)
{
    // The upper bound first, so that a badge wider or taller than the
    // viewport ends at 0 rather than past the left or top edge.
    const int x = std::max(0, std::min(pointer.x() + BADGE_OFFSET_PX, viewport.width() - badge.width()));
    const int y = std::max(0, std::min(pointer.y() + BADGE_OFFSET_PX, viewport.height() - badge.height()));
    return {x, y};
}

// A `pointer` passed in must return global coordinates, as QCursor::pos does, because they are
// mapped to the viewport later.
PaneFeedback::PaneFeedback(DraggableTableWidget* table, PointerSource pointer)
    : QObject(table),
      table_(table),
      badge_(new QLabel(table->viewport())),
      pointer_(pointer ? std::move(pointer) : PointerSource([] { return QCursor::pos(); }))
{
    // Clicks on the badge go through to the viewport below it.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setAcceptDrops(false);
    badge_->hide();
    table->set_pane_feedback(this);
    connect(&poll_, &QTimer::timeout, this, &PaneFeedback::update_hint);
    poll_.start(POLL_INTERVAL_MS);
}

// Alone, the badge would stay on the viewport; with the table it is already gone.
PaneFeedback::~PaneFeedback()
{
    delete badge_.data();
}

const QLabel* PaneFeedback::badge() const
{
    return badge_;
}

void PaneFeedback::display(const QString& text, int size_px)
{
    if (!table_ || !badge_)
        return;
    // The font size is applied only together with a new text, so a given text should come with one
    // size. adjustSize has to run before the move, which uses the badge's size.
    if (badge_->text() != text) {
        badge_->setText(text);
        badge_->setStyleSheet(badge_style(size_px));
        badge_->adjustSize();
    }
    QWidget* viewport = table_->viewport();
    badge_->move(badge_position(viewport->mapFromGlobal(pointer_()), badge_->size(), viewport->size()));
    badge_->raise();
    badge_->show();
}

void PaneFeedback::update_hint()
{
    if (!table_ || !table_->viewport() || !badge_) {
        poll_.stop();
        return;
    }
    if (dragging_)
        return;
    if (suppressed_ || !table_->isVisible()) {
        hide_badge();
        return;
    }
    const QWidget* viewport = table_->viewport();
    const QPoint at = viewport->mapFromGlobal(pointer_());
    // rowAt looks only at the height, so a pointer beside the table would otherwise match a row.
    const int row = viewport->rect().contains(at) ? table_->rowAt(at.y()) : -1;
    if (row >= 0 && table_->selectionModel()->isRowSelected(row, QModelIndex()))
        display(HINT_TEXT, HINT_SIZE_PX);
    else
        hide_badge();
}

void PaneFeedback::pressed(bool left)
{
    suppressed_ = !left;
    hide_badge();
}

void PaneFeedback::suppress()
{
    suppressed_ = true;
    hide_badge();
}

void PaneFeedback::drag_feedback(bool allowed, const QString& text)
{
    // Outlasts the drag, so the hint does not pop up right after the drop.
    suppressed_ = true;
    dragging_ = true;
    if (allowed)
        display(text, DROP_TEXT_SIZE_PX);
    else
        hide_badge();
}

void PaneFeedback::end_drag()
{
    if (table_)
        table_->reset_drop_target_row();
    // Lets the poll work again, though it shows nothing until a left press lifts the suppression.
    dragging_ = false;
    suppress();
}

void PaneFeedback::hide_badge()
{
    if (badge_)
        badge_->hide();
}

}  // namespace cvn::ui
