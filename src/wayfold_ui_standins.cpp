/*
 * Draws a round colour swatch as a checkable push button, with its look following the checked
 * state on each paint, and supplies two artwork functions that return null pixmaps. The
 * constructor fixes size, texts and object name; painting reads only the stored colours and
 * isChecked().
 */
#include "wayfold_ui_standins.h"

#include <QPainter>

namespace cvn {
namespace {

constexpr QSize SWATCH_SIZE{20, 20};
constexpr int SWATCH_INSET_PX = 2;

}  // namespace

PresetSwatchStandIn::PresetSwatchStandIn(const QString& preset, const QColor& fill, const QColor& ring,
                                         QWidget* parent)
    : QPushButton(parent), preset_(preset), fill_(fill), ring_(ring)
{
    setObjectName(QStringLiteral("ColorPresetButton"));
    setCheckable(true);
    setFixedSize(SWATCH_SIZE);
    const QString name = preset.left(1).toUpper() + preset.mid(1);
    setToolTip(name);
    setAccessibleName(name + QStringLiteral(" colour preset"));
    setCursor(Qt::PointingHandCursor);
}

// QAbstractButton calls this on a click and would flip the check here; setChecked() does not pass
// through it and still works.
void PresetSwatchStandIn::nextCheckState() {}

void PresetSwatchStandIn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(SWATCH_INSET_PX, SWATCH_INSET_PX, -SWATCH_INSET_PX,
                                                  -SWATCH_INSET_PX);
    painter.setBrush(fill_);
    painter.setPen(isChecked() ? QPen(Qt::white, 2) : QPen(ring_, 1));
    painter.drawEllipse(circle);
    // The 20 pixel square inset by 2 leaves a 16 pixel circle, so this outer ring at 18 still
    // fits.
    if (isChecked()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(fill_.lighter(175), 1));
        painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
}

QPixmap tool_icon_pixmap_standin(const QString&, int)
{
    return {};
}

QPixmap integrated_tools_logo_standin(int, int, bool)
{
    return {};
}

}  // namespace cvn
