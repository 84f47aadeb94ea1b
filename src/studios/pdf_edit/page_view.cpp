/*
 * Turns mouse and key events into signals according to two modes set from outside. In erase mode a
 * press, its moves and the release stretch one outline in the scene and end in areaSelected; in
 * placement mode a press emits pageClicked at once. Events that neither mode claims go to the base
 * view. A mode stays on after its signal until its setter turns it off.
 */
#include "studios/pdf_edit/page_view.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QTransform>

#include <algorithm>

namespace cvn::studios {
namespace {

// Above the page image and its items.
constexpr qreal ERASE_OUTLINE_Z = 10;

QRectF between(QPointF a, QPointF b)
{
    // A drag up and left has a negative size: from (50, 50) to (20, 10) becomes 30 x 40 at (20,
    // 10).
    return QRectF(a, b).normalized();
}

// Whole viewport pixels, so a drag's corners do not depend on sub-pixel input.
QPointF scene_point(const QGraphicsView& view, const QMouseEvent& event)
{
    return view.mapToScene(event.position().toPoint());
}

}  // namespace

PageView::PageView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
}

void PageView::set_zoom(int percent)
{
    zoom_percent_ = std::clamp(percent, MIN_ZOOM, MAX_ZOOM);
    const qreal factor = zoom_percent_ / 100.0;
    setTransform(QTransform::fromScale(factor, factor));
}

void PageView::forget_erase_drag()
{
    erase_start_.reset();
    erase_outline_ = nullptr;
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    // Erasing is tested first, so it wins when both modes are on.
    if (erase_area_ && event->button() == Qt::LeftButton && scene()) {
        const QPointF start = scene_point(*this, *event);
        erase_start_ = start;
        erase_outline_ = scene()->addRect(QRectF(start, QSizeF(0, 0)), QPen(QColor(0xe8, 0x79, 0x28), 1),
                                          QBrush(QColor(255, 255, 255, 160)));
        erase_outline_->setZValue(ERASE_OUTLINE_Z);
        event->accept();
        return;
    }
    if (place_item_ && event->button() == Qt::LeftButton) {
        Q_EMIT pageClicked(scene_point(*this, *event));
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    // Follows the drag itself, not erase_area_, so a drag already begun carries on if the mode is
    // switched off.
    if (erase_start_) {
        if (erase_outline_)
            erase_outline_->setRect(between(*erase_start_, scene_point(*this, *event)));
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (erase_start_ && event->button() == Qt::LeftButton) {
        const QRectF area = between(*erase_start_, scene_point(*this, *event));
        delete erase_outline_;  // leaves its scene
        // Forgotten before the signal goes out, so a receiver that clears the scene leaves no
        // stale outline pointer here.
        forget_erase_drag();
        Q_EMIT areaSelected(area);
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void PageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && (place_item_ || erase_area_)) {
        Q_EMIT placementCancelled();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

}  // namespace cvn::studios
