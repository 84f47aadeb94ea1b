/*
 * Draws a translucent box over a form field and reports clicks on it through a callback.
 */
#include "studios/pdf_edit/field_item.h"

#include "cvn/pdf/display_mapping.h"
#include "cvn/ui/plain_tool_tip.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsSceneMouseEvent>
#include <QPen>

namespace cvn::studios {

FieldItem::FieldItem(const pdf::WidgetInfo& field, const pdf::Page& page, std::function<void()> clicked)
    : clicked_(std::move(clicked))
{
    const pdf::Box shown = pdf::region_to_display(page, field.rect);
    // The mapping to display coordinates may swap corners, and normalized() restores a positive
    // width and height.
    setRect(QRectF(QPointF(shown.x0, shown.y0), QPointF(shown.x1, shown.y1)).normalized());
    setPen(QPen(QColor(0x25, 0x63, 0xeb), 1));
    setBrush(QColor(96, 165, 250, 35));
    // A field name comes from the document and may look like markup.
    setToolTip(ui::plain_tool_tip(field.name + QStringLiteral(" — click to fill")));
}

void FieldItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (clicked_)
        clicked_();
    // The base handler is not called, so Qt's own selecting and dragging never start, and the
    // accepted press does not reach items underneath.
    event->accept();
}

}  // namespace cvn::studios
