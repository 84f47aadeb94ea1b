// Folivo's page: a graphics view over a scene in display space (points,
// origin top-left of the shown page, y downward) that turns clicks and drags
// into placements and erase areas while the panel asks for them, and zooms.
#pragma once

#include <QGraphicsView>
#include <QPointF>
#include <QRectF>

#include <optional>

class QGraphicsRectItem;

namespace cvn::studios {

class PageView : public QGraphicsView {
    Q_OBJECT

public:
    static constexpr int MIN_ZOOM = 25;
    static constexpr int MAX_ZOOM = 400;

    explicit PageView(QGraphicsScene* scene, QWidget* parent = nullptr);

    int zoom_percent() const { return zoom_percent_; }
    // Clamps to MIN_ZOOM … MAX_ZOOM and scales the view uniformly by it,
    // replacing any earlier transform.
    void set_zoom(int percent);

    // While true a left press emits pageClicked.
    bool place_item() const { return place_item_; }
    void set_place_item(bool on) { place_item_ = on; }
    // While true a left drag marks an area and its release emits areaSelected.
    bool erase_area() const { return erase_area_; }
    void set_erase_area(bool on) { erase_area_ = on; }
    // Forgets a drag in progress; its outline belongs to the scene, which the
    // caller is about to clear.
    void forget_erase_drag();

Q_SIGNALS:
    void pageClicked(QPointF scene_point);
    // Normalized, not clipped to the page.
    void areaSelected(QRectF scene_rect);
    // Esc while placing or erasing.
    void placementCancelled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int zoom_percent_ = 100;
    bool place_item_ = false;
    bool erase_area_ = false;
    std::optional<QPointF> erase_start_;
    QGraphicsRectItem* erase_outline_ = nullptr;
};

}  // namespace cvn::studios
