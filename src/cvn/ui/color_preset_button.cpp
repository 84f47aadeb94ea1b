/*
 * Draws a checkable 20 x 20 button as a round swatch with a vertical gradient around the preset's
 * preview colour. The constructor derives tooltip and accessible name from the preset; paintEvent
 * looks the colours up on each paint and varies them with the hover, pressed and checked states.
 */
#include "cvn/ui/color_preset_button.h"

#include "cvn/ui/theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace cvn::ui {
namespace {

constexpr QSize SWATCH_SIZE{20, 20};
constexpr int SWATCH_INSET_PX = 2;

}  // namespace

ColorPresetButton::ColorPresetButton(const QString& preset, QWidget* parent)
    : QPushButton(parent), preset_(preset)
{
    setObjectName(QStringLiteral("ColorPresetButton"));
    setCheckable(true);
    setFixedSize(SWATCH_SIZE);
    const QString name = preset.left(1).toUpper() + preset.mid(1);
    setToolTip(name);
    setAccessibleName(name + QStringLiteral(" colour preset"));
    setCursor(Qt::PointingHandCursor);
}

// The base version toggles a checkable button on a click; with this empty override the check
// changes through setChecked instead.
void ColorPresetButton::nextCheckState() {}

void ColorPresetButton::paintEvent(QPaintEvent*)
{
    const ColorPreset& colors = color_preset_or_ocean(preset_);
    const QColor fill(QLatin1String(colors.preview));
    const QRectF circle =
        QRectF(rect()).adjusted(SWATCH_INSET_PX, SWATCH_INSET_PX, -SWATCH_INSET_PX, -SWATCH_INSET_PX);

    QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
    gradient.setColorAt(0, fill.lighter(underMouse() ? 155 : 135));
    gradient.setColorAt(0.45, fill);
    gradient.setColorAt(1, fill.darker(isDown() ? 140 : 120));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gradient);
    painter.setPen(isChecked() ? QPen(Qt::white, 2) : QPen(QColor(QLatin1String(colors.border)), 1));
    painter.drawEllipse(circle);
    if (isChecked()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(fill.lighter(175), 1));
        // The circle spans 2 to 18, so this ring spans 1 to 19 and its one-pixel line still fits
        // the 20-pixel button.
        painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
}

}  // namespace cvn::ui
