// Drawing a signature with the mouse into a 760 × 300 transparent image,
// shown scaled to the widget on white. GUI thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace cvn::studios {

class SignatureCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int IMAGE_WIDTH = 760;
    static constexpr int IMAGE_HEIGHT = 300;
    static constexpr int MIN_WIDTH = 380;
    static constexpr int MIN_HEIGHT = 150;
    static constexpr qreal PEN_WIDTH = 4;

    explicit SignatureCanvas(QWidget* parent = nullptr);

    // Empties the strokes, ends any stroke being drawn and the image.
    void clear();
    // Quadratic curves through the midpoints of the points; one point (or
    // several at one place) becomes a 0.1 px line, so that it shows as a dot.
    static QPainterPath smooth_path(const QList<QPointF>& points);
    // Draws every stroke into the image afresh and repaints.
    void render_strokes();

    // The image's own size: drawn at one screen pixel per image pixel, the
    // pen shows its full width; it may shrink to the minimum.
    QSize sizeHint() const override { return {IMAGE_WIDTH, IMAGE_HEIGHT}; }

    const QImage& image() const { return image_; }
    const QList<QList<QPointF>>& strokes() const { return strokes_; }
    bool has_strokes() const { return !strokes_.isEmpty(); }
    // The drawing as PNG bytes (760 × 300, transparent, black strokes).
    QByteArray png() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF to_image(const QPointF& widget_point) const;

    QImage image_;
    QList<QList<QPointF>> strokes_;
    // The index in `strokes_` of the stroke being drawn.
    std::optional<qsizetype> active_;
};

}  // namespace cvn::studios
