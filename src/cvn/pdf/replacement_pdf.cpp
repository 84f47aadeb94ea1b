/*
 * Rebuilds a session as a PDF of page images with the marked areas painted white. Regions are
 * checked and converted to display points first, so a bad one fails before the export. The session
 * is then exported, and each page is rendered, passed through PNG, cleared and added to the
 * output. Exported page i is matched with session.pages[i], which is why the page count and each
 * page's size are compared before its pixels are used. The finished bytes are verified before they
 * are returned.
 */
#include "cvn/pdf/replacement_pdf.h"

#include "cvn/errors.h"
#include "cvn/pdf/display_mapping.h"
#include "cvn/pdf/export_bytes.h"
#include "cvn/pdf/flattened_checks.h"
#include "cvn/pdf/image_pdf.h"
#include "cvn/pdf/library_failure.h"
#include "cvn/pdf/png_encoding.h"
#include "cvn/pdf/raster_limits.h"
#include "cvn/pdf/render_input.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cmath>

namespace cvn::pdf {
namespace {

// Lets rounding in the conversion to display points pass: on a page 612 points wide, an edge at
// 612.005 is accepted and clipped to 612, while 612.02 is refused.
constexpr double INSIDE_TOLERANCE = 0.01;  // points
constexpr double SIZE_TOLERANCE = 1;       // points

const QString NOT_FINITE = QStringLiteral("Choose a finite redaction rectangle.");
const QString NOT_POSITIVE = QStringLiteral("Choose an area with positive width and height.");
const QString OUTSIDE = QStringLiteral("The selected area must be inside the page.");
const QString COUNT_CHANGED = QStringLiteral("PDF rendering failed: page count changed.");
const QString SIZE_DIFFERS = QStringLiteral("PDF rendering failed: page dimensions differ from the selection.");
const QString TOO_LARGE = QStringLiteral("PDF is too large for verified prototype rendering.");
const QString NOT_RENDERED = QStringLiteral("PDF rendering failed; no redacted output was produced.");
const QString NOT_ENCODED = QStringLiteral("PDF page image could not be encoded.");

// Each region in display points, checked and clipped, by page id.
QHash<QString, QList<Box>> display_regions(const PdfSession& session, const QList<EraseRegion>& regions)
{
    // The pointers refer into session.pages, which must not change while this map is in use.
    QHash<QString, const Page*> pages;
    for (const Page& page : session.pages)
        pages.insert(page.id, &page);
    QHash<QString, QList<Box>> shown;
    for (const EraseRegion& region : regions) {
        const Page* page = pages.value(region.page);
        // A region whose page is not in the session is dropped before its numbers are looked at.
        if (!page)
            continue;
        const Box& b = region.box;
        // Comes before the size test, because an infinite x1 would pass as a positive width.
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1))
            throw ValueError(NOT_FINITE);
        if (!(b.x1 > b.x0 && b.y1 > b.y0))
            throw ValueError(NOT_POSITIVE);
        const Box d = region_to_display(*page, b);
        const QSizeF size = cvn::pdf::size(*page);
        if (d.x0 < -INSIDE_TOLERANCE || d.y0 < -INSIDE_TOLERANCE || d.x1 > size.width() + INSIDE_TOLERANCE ||
            d.y1 > size.height() + INSIDE_TOLERANCE)
            throw ValueError(OUTSIDE);
        // Clipping removes what the tolerance let through, so the stored box does not reach past
        // the page.
        shown[page->id].append({std::max(0.0, d.x0), std::max(0.0, d.y0), std::min(size.width(), d.x1),
                                std::min(size.height(), d.y1)});
    }
    return shown;
}

// Through PNG and back, premultiplied: the output draws it over opaque white,
// so transparency becomes white. The decoded pixels take the rendered
// image's memory, which saves touching fresh pages for every page.
QImage decoded_picture(QImage rendered)
{
    QByteArray png = png_encoded(rendered);
    QBuffer device(&png);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "PNG");
    // The move has to follow the encoding above, which still needs the rendered pixels.
    QImage decoded = std::move(rendered);
    if (png.isEmpty() || !reader.read(&decoded))
        throw OperationError(NOT_ENCODED);
    decoded.convertTo(QImage::Format_ARGB32_Premultiplied);
    return decoded;
}

// At least one pixel wider than the region on every side the image allows.
void clear(QImage& picture, const Box& region)
{
    // With SCALE 3, a region from 10.1 to 20.1 points covers 30.3 to 60.3 pixels. The start
    // becomes 30 - 1 = 29 and the end 61 + 1 - 1 = 61, so pixels 29 to 61 are painted, one more on
    // each side than the region touches.
    const int x0 = std::max(0, int(std::floor(region.x0 * SCALE)) - 1);
    const int y0 = std::max(0, int(std::floor(region.y0 * SCALE)) - 1);
    // The final - 1 turns an end into the last pixel included, since a QRect made from two points
    // contains both corners.
    const int x1 = std::min(picture.width(), int(std::ceil(region.x1 * SCALE)) + 1) - 1;
    const int y1 = std::min(picture.height(), int(std::ceil(region.y1 * SCALE)) + 1) - 1;
    if (x1 < x0 || y1 < y0)
        return;
    QPainter painter(&picture);
    painter.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), Qt::white);
}

QByteArray rasterized(const PdfSession& session, const QList<EraseRegion>& regions)
{
    // Refused before any work: rendering the session again would turn the earlier replacement text
    // into pixels too.
    if (session.prototype_redacted)
        throw ValueError(ONE_PASS);
    const QHash<QString, QList<Box>> shown = display_regions(session, regions);
    const QByteArray intermediate = export_bytes(session, std::nullopt, {true, true, true});

    RenderInput input(intermediate);
    QPdfDocument& document = input.document();
    if (document.pageCount() != session.pages.size())
        throw OperationError(COUNT_CHANGED);
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    ImagePdf output;
    long long total_pixels = 0;
    for (int index = 0; index < document.pageCount(); ++index) {
        const Page& page = session.pages[index];
        const QSizeF points = document.pagePointSize(index);
        const QSizeF expected = size(page);
        // Written as a negated test so that a size that is not a number also fails. Differences of
        // up to SIZE_TOLERANCE are accepted as rounding.
        if (!(points.width() > 0 && points.height() > 0) ||
            std::abs(points.width() - expected.width()) > SIZE_TOLERANCE ||
            std::abs(points.height() - expected.height()) > SIZE_TOLERANCE)
            throw OperationError(SIZE_DIFFERS);
        // A page of 612 × 792 points becomes 1836 × 2376 pixels, or 4362336 in all. 27 such pages
        // stay within MAX_DOCUMENT_PIXELS with 117783072; the 28th brings 122145408 and is
        // refused.
        const QSize pixels(int(std::ceil(points.width() * SCALE)), int(std::ceil(points.height() * SCALE)));
        // Widened before multiplying, so the product cannot overflow int.
        const long long area = (long long)pixels.width() * pixels.height();
        total_pixels += area;
        // Checked before rendering, so an oversized page never gets its image allocated.
        if (area > MAX_PAGE_PIXELS || total_pixels > MAX_DOCUMENT_PIXELS)
            throw OperationError(TOO_LARGE);
        QImage rendered = document.render(index, pixels, options);
        if (rendered.isNull() || rendered.size() != pixels)
            throw OperationError(NOT_RENDERED);
        QImage picture = decoded_picture(std::move(rendered));
        // Clearing follows the PNG round trip, on the very pixels that go into the output. A page
        // without regions gets an empty list here and is still output as an image.
        for (const Box& region : shown.value(page.id))
            clear(picture, region);
        output.add_page(points, picture);
    }
    const QByteArray bytes = output.finish();
    verify_flattened_pdf(bytes, int(session.pages.size()));
    return bytes;
}

}  // namespace

QByteArray build_replacement_pdf(const PdfSession& session, const QList<EraseRegion>& regions)
{
    return in_own_words(PdfStep::building, [&] { return rasterized(session, regions); });
}

}  // namespace cvn::pdf
