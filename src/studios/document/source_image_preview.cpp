/*
 * Stores one pixmap and computes its place afresh on each paint, so no scaled copy has to be kept
 * in step with the widget's size.
 */
#include "studios/document/source_image_preview.h"

#include <QPainter>

namespace cvn::studios {

SourceImagePreview::SourceImagePreview(QWidget* parent)
    : QWidget(parent)
{
    // Ignoring the size hint lets the layout alone decide how large the preview is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void SourceImagePreview::set_source(const QPixmap& pixmap)
{
    pixmap_ = pixmap;
    update();
}

QRect SourceImagePreview::picture_rect(const QRect& area) const
{
    if (pixmap_.isNull() || area.isEmpty())
        return {};
    // A 400 × 200 picture in a 100 × 100 area becomes 100 × 50.
    const QSize size = pixmap_.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect placed({}, size);
    placed.moveCenter(area.center());
    return placed;
}

void SourceImagePreview::paintEvent(QPaintEvent*)
{
    const QRect target = picture_rect(rect());
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap_);
}

void SourceImagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

}  // namespace cvn::studios
