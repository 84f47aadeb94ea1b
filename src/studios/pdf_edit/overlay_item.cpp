/*
 * Shows an overlay as a movable, resizable rectangle in display space, while the stored rect stays
 * in the page's user space. The constructor maps that rect to display space, mouse moves change
 * only the item, and the release maps the result back through sync_to_model(), which updates the
 * overlay and reports a real change. Painting reads the kind and text from the overlay each time,
 * but uses the image decoded at construction.
 */
#include "studios/pdf_edit/overlay_item.h"

#include "cvn/pdf/display_mapping.h"
#include "cvn/ui/ui_font.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace cvn::studios {
namespace {

const QColor FRAME_COLOR(0x25, 0x63, 0xeb);
constexpr double TEXT_HEIGHT_SHARE = 0.75;
constexpr int MIN_TEXT_PIXELS = 5;
constexpr int MAX_TEXT_PIXELS = 72;
// A change smaller than this (points) is the round trip through display
// space, not a move: a click alone must not read as an edit.
constexpr double SAME_POSITION = 1e-6;

bool same_rect(const pdf::Rect& a, const pdf::Rect& b)
{
    return std::abs(a.x - b.x) < SAME_POSITION && std::abs(a.y - b.y) < SAME_POSITION
        && std::abs(a.w - b.w) < SAME_POSITION && std::abs(a.h - b.h) < SAME_POSITION;
}

void paint_check(QPainter& painter, const QRectF& box)
{
    painter.setPen(QPen(Qt::black, std::max(1.0, box.height() / 10)));
    const double w = box.width();
    const double h = box.height();
    // In a 100 x 100 box the stroke runs from (0, 55) down to (35, 90) and up to (100, 10),
    // measured from the box's top left.
    const QPolygonF mark{QPointF(box.left(), box.top() + 0.55 * h), QPointF(box.left() + 0.35 * w, box.top() + 0.9 * h),
                         QPointF(box.right(), box.top() + 0.1 * h)};
    painter.drawPolyline(mark);
}

void paint_text(QPainter& painter, const QRectF& box, const QString& text)
{
    QFont font(QString::fromLatin1(ui::UI_FONT_FAMILY));
    font.setPixelSize(OverlayItem::text_pixel_size(box.height()));
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.translate(box.left(), box.top() + 0.8 * box.height());
    // Long text is squeezed sideways and short text is never stretched: an advance of 200 in a box
    // 100 wide scales by 0.5. The inner max keeps an empty text from dividing by zero.
    painter.scale(std::min(1.0, box.width() / std::max(1.0, advance)), 1.0);
    painter.drawText(QPointF(0, 0), text);
}

}  // namespace

OverlayItem::OverlayItem(pdf::Overlay& overlay, const pdf::Page& page, Changed changed)
    : overlay_(overlay)
    , page_(page)
    , changed_(std::move(changed))
    , before_(overlay.rect)
{
    const pdf::Rect& r = overlay.rect;
    // On a rotated page the mapped corners may trade places, so the minimum and the absolute
    // differences below rebuild an upright rectangle.
    const QPointF a = pdf::to_display(page, QPointF(r.x, r.y));
    const QPointF b = pdf::to_display(page, QPointF(r.x + r.w, r.y + r.h));
    // The position holds the place and the rect starts at (0, 0), so a move changes only pos() and
    // a resize only rect().
    setPos(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    setRect(0, 0, std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    setFlags(ItemIsMovable | ItemIsSelectable);
    setPen(QPen(FRAME_COLOR, 1));
    if (overlay.kind == QLatin1String("image"))
        image_ = QImage::fromData(overlay.image, "PNG");
}

int OverlayItem::text_pixel_size(double box_height)
{
    // Halves to even, as the export sizes the same text.
    const int pixels = int(std::nearbyint(TEXT_HEIGHT_SHARE * box_height));
    // A box 30 high gives 22.5, rounded to 22; one 100 high gives 75, cut to 72.
    return std::clamp(pixels, MIN_TEXT_PIXELS, MAX_TEXT_PIXELS);
}

void OverlayItem::sync_to_model()
{
    const QPointF a = pdf::from_display(page_, pos());
    const QPointF b = pdf::from_display(page_, pos() + QPointF(rect().width(), rect().height()));
    const pdf::Rect after{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y())};
    resizing_ = false;
    if (same_rect(after, before_)) {
        // Puts the exact earlier numbers back, so rounding errors do not add up over many clicks.
        overlay_.rect = before_;
        return;
    }
    overlay_.rect = after;
    if (changed_)
        changed_(overlay_, before_, after);
}

void OverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = rect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(r.center());
    // Drawn as the export draws it on the rotated page.
    painter->rotate(page_.rotation);
    const bool sideways = page_.rotation == 90 || page_.rotation == 270;
    // A quarter turn swaps the sides: an item 40 x 100 is painted as a box 100 x 40, which fills
    // the item again once rotated about its centre.
    const QSizeF logical = sideways ? r.size().transposed() : r.size();
    const QRectF box(QPointF(-logical.width() / 2, -logical.height() / 2), logical);
    if (overlay_.kind == QLatin1String("image")) {
        painter->drawImage(box, image_);
    } else if (overlay_.kind == QLatin1String("check")) {
        paint_check(*painter, box);
    } else {
        paint_text(*painter, box, overlay_.text);
    }
    painter->restore();

    if (isSelected()) {
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r);
        painter->fillRect(QRectF(r.right() - HANDLE_SIZE, r.bottom() - HANDLE_SIZE, HANDLE_SIZE, HANDLE_SIZE), FRAME_COLOR);
    }
}

void OverlayItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    before_ = overlay_.rect;
    const QPointF at = event->pos();
    // Tested before the base class sees the press, which may select the item: the click that first
    // selects an overlay cannot resize it.
    resizing_ = isSelected() && std::abs(rect().right() - at.x()) <= HANDLE_REACH
             && std::abs(rect().bottom() - at.y()) <= HANDLE_REACH;
    QGraphicsRectItem::mousePressEvent(event);
}

void OverlayItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (resizing_) {
        const QPointF at = event->pos();
        setRect(0, 0, std::max(MIN_SIZE, at.x()), std::max(MIN_SIZE, at.y()));
        // Returning here keeps the base class from moving the item during a resize, so its top
        // left corner stays put.
        return;
    }
    QGraphicsRectItem::mouseMoveEvent(event);
}

void OverlayItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    sync_to_model();
}

}  // namespace cvn::studios
