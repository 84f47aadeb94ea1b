/*
 * Paints a check box by hand and takes over its size hint and click area to match, leaving the
 * checked state, keyboard and signals to QCheckBox. Painting goes from box to tick to text to
 * focus frame, each step setting the pen it needs.
 */
#include "cvn/ui/studio_check_box.h"

#include <QPainter>
#include <QPainterPath>

namespace cvn::ui {
namespace {

constexpr int BOX_SIZE = 18;
constexpr int BOX_LEFT = 1;
constexpr qreal BOX_RADIUS = 3;
constexpr qreal BOX_OUTLINE = 1.5;
constexpr qreal TICK_WIDTH = 2.2;
constexpr int TEXT_LEFT = 25;
// The 25 px left of the text plus 4 px spare to its right.
constexpr int HINT_TEXT_ROOM = 29;
constexpr int HINT_HEIGHT = 30;

const QColor OUTLINE(0x64, 0x74, 0x8b);
const QColor DISABLED_OUTLINE(0x94, 0xa3, 0xb8);
const QColor CHECKED_FILL(0x25, 0x63, 0xeb);
const QColor UNCHECKED_FILL(0xe2, 0xe8, 0xf0);
const QColor DISABLED_TICK(0x64, 0x74, 0x8b);
const QColor DISABLED_TEXT(0x94, 0xa3, 0xb8);
const QColor FOCUS_FRAME(0x3b, 0x82, 0xf6);

}  // namespace

StudioCheckBox::StudioCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

QSize StudioCheckBox::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + HINT_TEXT_ROOM, HINT_HEIGHT};
}

bool StudioCheckBox::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

void StudioCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool checked = isChecked();

    // Whole-number division keeps the box on whole pixels: at a height of 30 it starts at y = 6
    // and ends at 24.
    const QRectF box(BOX_LEFT, (height() - BOX_SIZE) / 2, BOX_SIZE, BOX_SIZE);
    painter.setPen(QPen(enabled ? OUTLINE : DISABLED_OUTLINE, BOX_OUTLINE));
    // A disabled box keeps the unchecked fill even when checked, so only its grey tick tells the
    // two states apart.
    painter.setBrush(checked && enabled ? CHECKED_FILL : UNCHECKED_FILL);
    painter.drawRoundedRect(box, BOX_RADIUS, BOX_RADIUS);

    if (checked) {
        QPainterPath tick(box.topLeft() + QPointF(4, 9));
        tick.lineTo(box.topLeft() + QPointF(8, 13));
        tick.lineTo(box.topLeft() + QPointF(14, 5));
        painter.setPen(QPen(enabled ? QColor(Qt::white) : DISABLED_TICK, TICK_WIDTH, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }

    painter.setPen(enabled ? palette().color(QPalette::WindowText) : DISABLED_TEXT);
    painter.drawText(rect().adjusted(TEXT_LEFT, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());

    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(FOCUS_FRAME, 1, Qt::DotLine));
        // An unchecked box leaves its fill colour in the brush, and drawRect would cover the box
        // and text with it.
        painter.setBrush(Qt::NoBrush);
        // A 1 px outline reaches one pixel past the rectangle at the right and bottom, so the
        // rectangle is one smaller to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace cvn::ui
