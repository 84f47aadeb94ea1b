/*
 * Lets the style draw an empty tool button, so that sheet rules for its background still apply,
 * and then paints a triangle over it.
 */
#include "cvn/ui/studio_step_button.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace cvn::ui {
namespace {

const QColor DISABLED_ARROW(0x94, 0xa3, 0xb8);

}  // namespace

StudioStepButton::StudioStepButton(Direction direction, QWidget* parent) : QToolButton(parent), direction_(direction)
{
    setObjectName(QStringLiteral("StudioStepButton"));
    // A click leaves the keyboard focus, and with it the cursor, in the field being stepped.
    setFocusPolicy(Qt::NoFocus);
    const QString name = direction == Direction::up ? QStringLiteral("Increase value") : QStringLiteral("Decrease value");
    setAccessibleName(name);
    setToolTip(name);
}

void StudioStepButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text, icon and menu mark are removed from the option so that the style draws nothing where
    // the triangle goes.
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? palette().color(QPalette::ButtonText) : DISABLED_ARROW);
    // QRectF halves exactly where QRect would round: a 20 by 16 button has its centre at (10, 8),
    // and its up arrow has corners (6, 10), (14, 10) and (10, 5).
    const QPointF centre = QRectF(rect()).center();
    const qreal cx = centre.x();
    const qreal cy = centre.y();
    const QPolygonF arrow = direction_ == Direction::up
                                ? QPolygonF({{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 3}})
                                : QPolygonF({{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 3}});
    painter.drawPolygon(arrow);
}

}  // namespace cvn::ui
