// The clickable highlight of one form widget in Fill & Sign mode.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <QGraphicsRectItem>

#include <functional>

namespace cvn::studios {

class FieldItem : public QGraphicsRectItem {
public:
    // Tool tip: the field's name, as plain text, and " — click to fill".
    FieldItem(const pdf::WidgetInfo& field, const pdf::Page& page, std::function<void()> clicked);

protected:
    // Calls `clicked`; never selects or moves.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    const std::function<void()> clicked_;
};

}  // namespace cvn::studios
