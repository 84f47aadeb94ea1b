/*
 * Draws a page's overlays with Qt's PDF writer on a single page and returns its bytes with the
 * user-space point its lower left corner stands for. The page is first sized to cover the crop
 * box, then each overlay goes to the canvas method for its kind, in list order, so later ones lie
 * on top. The canvas turns user space, where y grows upward, into painter coordinates. Overlays of
 * an unknown kind draw nothing.
 */
#include "cvn/pdf/overlay_pdf.h"

#include "cvn/pdf/text_font.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace cvn::pdf {
namespace {

constexpr int POINTS_PER_INCH = 72;

bool draws_text(const Overlay& overlay)
{
    return overlay.kind == u"text" || overlay.kind == u"date" || overlay.kind == u"initials";
}

// Painter coordinates run downward from the overlay page's top.
class OverlayCanvas {
public:
    OverlayCanvas(QPainter& painter, QPointF origin, double height)
        : painter_(painter), origin_(origin), height_(height)
    {
    }

    // With origin (0, -20) and height 812, user y -20 maps to 812, the bottom edge, and user y 792
    // maps to 0, the top.
    QPointF at(QPointF user) const { return {user.x() - origin_.x(), height_ - (user.y() - origin_.y())}; }
    QRectF at(const Rect& rect) const
    {
        // QRectF starts at its top left corner, which in user space is the edge at y + h.
        return QRectF(at(QPointF(rect.x, rect.y + rect.h)), QSizeF(rect.w, rect.h));
    }

    void image(const Overlay& overlay)
    {
        QImage picture;
        // Bytes that do not decode as PNG leave the page as it is.
        if (picture.loadFromData(overlay.image, "PNG"))
            painter_.drawImage(at(overlay.rect), picture);
    }

    void check(const Overlay& overlay)
    {
        const CheckStroke stroke = check_stroke(overlay.rect);
        QPainterPath path(at(stroke.points[0]));
        path.lineTo(at(stroke.points[1]));
        path.lineTo(at(stroke.points[2]));
        painter_.setPen(QPen(Qt::black, stroke.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(path);
    }

    void text(const Overlay& overlay, const QString& family)
    {
        const Rect& rect = overlay.rect;
        QFont font(family);
        font.setPointSizeF(text_size(rect.h));
        // Measured on the painter's device, so the width is in the units the text is drawn in.
        const double natural = QFontMetricsF(font, painter_.device()).horizontalAdvance(overlay.text);
        // Text is narrowed to fit but never stretched: 200 points of text in a rectangle 100 wide
        // gives 0.5. The inner max avoids a division by zero for empty text.
        const double squeeze = std::min(1.0, rect.w / std::max(natural, 1.0));
        painter_.save();
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        // The baseline lies a fifth of the height above the rectangle's bottom. Moving before
        // scaling keeps the squeeze from shifting the start point.
        painter_.translate(at(QPointF(rect.x, rect.y + 0.2 * rect.h)));
        painter_.scale(squeeze, 1);
        painter_.drawText(QPointF(0, 0), overlay.text);
        painter_.restore();
    }

private:
    QPainter& painter_;
    QPointF origin_;
    double height_;
};

}  // namespace

CheckStroke check_stroke(const Rect& r)
{
    // A 20 × 20 rectangle at (0, 0) gives (0, 9), (7, 2) and (20, 18) with a line width of 2.
    return {{QPointF(r.x, r.y + 0.45 * r.h), QPointF(r.x + 0.35 * r.w, r.y + 0.1 * r.h), QPointF(r.x + r.w, r.y + 0.9 * r.h)},
            std::max(1.0, r.h / 10)};
}

double text_size(double h)
{
    // A height of 20 gives 15 points; heights under about 6.7 stay at 5, and those from 96 up stay
    // at 72.
    return std::max(5.0, std::min(0.75 * h, 72.0));
}

OverlayPage overlay_pdf(const Page& page, bool standard_fonts_only)
{
    // A crop box from x -10 to 600 gives origin -10 and width 610; one from 50 to 600 keeps origin
    // 0 and width 600.
    const QPointF origin(std::min(0.0, page.crop.x0), std::min(0.0, page.crop.y0));
    // The writer's page sizes are whole points; the page only needs to cover.
    const double width = std::ceil(std::max(page.crop.x1, 1.0) - origin.x());
    const double height = std::ceil(std::max(page.crop.y1, 1.0) - origin.y());
    const bool has_text = std::any_of(page.overlays.cbegin(), page.overlays.cend(), draws_text);
    const QString family = has_text ? (standard_fonts_only ? QStringLiteral("Helvetica") : text_font_family()) : QString();

    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    {
        // The block ends the painter and then the writer, which completes the PDF in `bytes`
        // before it is returned.
        QPdfWriter writer(&device);
        // At this resolution one painter unit is one point, so overlay coordinates need no
        // scaling.
        writer.setResolution(POINTS_PER_INCH);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        OverlayCanvas canvas(painter, origin, height);
        for (const Overlay& overlay : page.overlays) {
            if (overlay.kind == u"image")
                canvas.image(overlay);
            else if (overlay.kind == u"check")
                canvas.check(overlay);
            else if (draws_text(overlay))
                canvas.text(overlay, family);
        }
    }
    return {bytes, origin};
}

}  // namespace cvn::pdf
