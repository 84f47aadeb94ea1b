// One overlay on Folivo's page: moved and resized by the user, drawn as the
// export will draw it on the rotated page, written back into its overlay.
#pragma once

#include "cvn/pdf/pdf_records.h"

#include <QGraphicsRectItem>
#include <QImage>

#include <functional>

namespace cvn::studios {

class OverlayItem : public QGraphicsRectItem {
public:
    // (overlay, rect before the press, rect after), in the page's user space.
    using Changed = std::function<void(pdf::Overlay& overlay, const pdf::Rect& before, const pdf::Rect& after)>;
    static constexpr double MIN_SIZE = 12;     // display units
    static constexpr double HANDLE_REACH = 12;  // display units from the right and bottom edges
    static constexpr double HANDLE_SIZE = 7;

    // `overlay` and `page` are the session's and must outlive the item: the
    // panel clears the scene before it changes the session's pages.
    OverlayItem(pdf::Overlay& overlay, const pdf::Page& page, Changed changed = {});

    // Writes the item's position and size back into the overlay; reports a
    // change through `changed`.
    void sync_to_model();
    const QString& overlay_id() const { return overlay_.id; }

    // The pixel size of a text overlay in a box `box_height` high: three
    // quarters of it, halves to even, within 5 … 72.
    static int text_pixel_size(double box_height);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    pdf::Overlay& overlay_;
    const pdf::Page& page_;
    const Changed changed_;
    pdf::Rect before_;
    bool resizing_ = false;
    // An "image" overlay's PNG, decoded once rather than on every paint.
    QImage image_;
};

}  // namespace cvn::studios
