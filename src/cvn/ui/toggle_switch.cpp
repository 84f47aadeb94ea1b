/*
 * Paints a check box as a sliding switch, leaving the checked state and its signals to QCheckBox.
 * Each paint reads the checked, hover and enabled state afresh, so nothing is stored here.
 */
#include "cvn/ui/toggle_switch.h"

#include <QPainter>

namespace cvn::ui {
namespace {

constexpr QSize SWITCH_SIZE{34, 20};
constexpr QRectF TRACK{0, 2, 34, 16};
constexpr qreal TRACK_RADIUS = 8;
constexpr qreal KNOB_SIZE = 14;
// The track spans y 2 to 18 and the knob 3 to 17, which leaves 1 px above and below.
constexpr qreal KNOB_Y = 3;
constexpr qreal KNOB_X_CHECKED = 19;
constexpr qreal KNOB_X_UNCHECKED = 3;
constexpr qreal DISABLED_OPACITY = 0.45;

QColor track_colour(bool checked, bool hovered)
{
    if (checked)
        return QColor(hovered ? "#0d9488" : "#14b8a6");
    return QColor(hovered ? "#94a3b8" : "#cbd5e1");
}

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QCheckBox(parent)
{
    setFixedSize(SWITCH_SIZE);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Toggle dark mode"));
    setAccessibleName(QStringLiteral("Dark mode"));
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return {0, SWITCH_SIZE.height()};
}

bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    // QCheckBox itself would go by where the style puts its indicator and text, which this
    // painting ignores.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(DISABLED_OPACITY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track_colour(isChecked(), underMouse()));
    painter.drawRoundedRect(TRACK, TRACK_RADIUS, TRACK_RADIUS);
    painter.setBrush(Qt::white);
    const qreal knob_x = isChecked() ? KNOB_X_CHECKED : KNOB_X_UNCHECKED;
    painter.drawEllipse(QRectF(knob_x, KNOB_Y, KNOB_SIZE, KNOB_SIZE));
}

}  // namespace cvn::ui
