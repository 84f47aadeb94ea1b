// Drawing a signature with the mouse into a 760 × 300 transparent image,
// shown scaled to the widget on white.
#pragma once

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace cvn {

class SignatureCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int IMAGE_WIDTH = 760;
    static constexpr int IMAGE_HEIGHT = 300;

    explicit SignatureCanvas(QWidget* parent = nullptr);

    void clear();
    static QPainterPath smooth_path(const QList<QPointF>& points);
    void render_strokes();

    const QImage& image() const { return image_; }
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
    std::optional<qsizetype> active_;
};

}  // namespace cvn
