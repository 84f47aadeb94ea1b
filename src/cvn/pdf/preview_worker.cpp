/*
 * Renders one page of a session to an image as a job. The session is exported to a PDF holding
 * just that page, the PDF is opened for rendering, and its point size decides the pixel size. A
 * page without a usable size or image ends the job with an OperationError.
 */
#include "cvn/pdf/preview_worker.h"

#include "cvn/errors.h"
#include "cvn/pdf/export_bytes.h"
#include "cvn/pdf/render_input.h"

#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cmath>

namespace cvn::pdf {
namespace {

constexpr double MAX_PIXELS_PER_POINT = 2;
constexpr double MAX_LONGER_SIDE_PIXELS = 1600;

const QString PAGE_NOT_RENDERED = QStringLiteral("Unable to render this PDF page.");

// Halves to even (the default rounding mode), and never below one pixel: a
// hairline page (14400 × 1 pt) still shows.
int pixels(double length)
{
    return std::max(1, static_cast<int>(std::nearbyint(length)));
}

}  // namespace

QSize preview_pixel_size(QSizeF points)
{
    // A 612 × 792 page gets the full scale of 2, so 1224 × 1584 pixels; 14400 × 1 gets 1/9, so
    // 1600 × 1. The longer side must be above zero.
    const double scale = std::min(MAX_PIXELS_PER_POINT,
                                  MAX_LONGER_SIDE_PIXELS / std::max(points.width(), points.height()));
    return {pixels(points.width() * scale), pixels(points.height() * scale)};
}

PreviewWorker::PreviewWorker(PdfSession session, QString page_id_, int generation_, QObject* parent)
    : Job(PAGE_NOT_RENDERED, parent)
    , page_id(std::move(page_id_))
    , generation(generation_)
    , session_(std::move(session))
{
}

void PreviewWorker::work()
{
    // The page view draws overlays and erase marks itself, over these pixels.
    ExportOptions options;
    options.overlays = false;
    options.flatten_preview = true;
    // The export is limited to this page, so it is page 0 below.
    RenderInput input(export_bytes(session_, QSet<QString>{page_id}, options));
    const QSizeF points = input.document().pagePointSize(0);
    // Checked before the scale is computed, which divides by the longer side; the negated form
    // also catches NaN.
    if (!(points.width() > 0 && points.height() > 0))
        throw OperationError(PAGE_NOT_RENDERED);
    QPdfDocumentRenderOptions render_options;
    render_options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    image_ = input.document().render(0, preview_pixel_size(points), render_options);
    if (image_.isNull())
        throw OperationError(PAGE_NOT_RENDERED);
}

}  // namespace cvn::pdf
