#include "studios/pdf_edit/signature_canvas.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace cvn::studios {
namespace {

// A move shorter than this (Manhattan, in image pixels) adds no point.
constexpr qreal MIN_STEP = 0.5;
// How far a lone point's line reaches: Qt inks nothing for a zero-length
// line even with round caps, but a round-capped 0.1 px line is a dot.
constexpr qreal DOT_LENGTH = 0.1;

// Consecutive points at one place count once: a click gives its press and
// its release at the same point, which would otherwise draw nothing at all.
QList<QPointF> distinct_points(const QList<QPointF>& points)
{
    QList<QPointF> distinct;
    for (const QPointF& point : points) {
        if (distinct.isEmpty() || distinct.last() != point)
            distinct.append(point);
    }
    return distinct;
}

}  // namespace

SignatureCanvas::SignatureCanvas(QWidget* parent)
    : QWidget(parent)
    , image_(IMAGE_WIDTH, IMAGE_HEIGHT, QImage::Format_ARGB32)
{
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    image_.fill(Qt::transparent);
}

void SignatureCanvas::clear()
{
    strokes_.clear();
    active_.reset();
    image_.fill(Qt::transparent);
    update();
}

QPainterPath SignatureCanvas::smooth_path(const QList<QPointF>& input)
{
    const QList<QPointF> points = distinct_points(input);
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    if (points.size() == 1) {
        path.lineTo(points.first() + QPointF(DOT_LENGTH, 0));
        return path;
    }
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

void SignatureCanvas::render_strokes()
{
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, PEN_WIDTH, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QList<QPointF>& stroke : std::as_const(strokes_))
        painter.drawPath(smooth_path(stroke));
    painter.end();
    update();
}

QByteArray SignatureCanvas::png() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, "PNG");
    return bytes;
}

QPointF SignatureCanvas::to_image(const QPointF& point) const
{
    return {point.x() * IMAGE_WIDTH / width(), point.y() * IMAGE_HEIGHT / height()};
}

void SignatureCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    strokes_.append({to_image(event->position())});
    active_ = strokes_.size() - 1;
    render_strokes();
}

void SignatureCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!active_)
        return;
    QList<QPointF>& stroke = strokes_[*active_];
    const QPointF point = to_image(event->position());
    if ((point - stroke.last()).manhattanLength() < MIN_STEP)
        return;
    stroke.append(point);
    render_strokes();
}

void SignatureCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!active_ || event->button() != Qt::LeftButton)
        return;
    strokes_[*active_].append(to_image(event->position()));
    active_.reset();
    render_strokes();
}

void SignatureCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
}

}  // namespace cvn::studios
