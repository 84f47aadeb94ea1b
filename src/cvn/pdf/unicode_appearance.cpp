/*
 * Paints a field value onto a one-page PDF with Qt and installs that page as the widget's normal
 * appearance. draw_unicode_appearance takes the size from the widget's rectangle, drawn_value
 * produces the PDF bytes, and the parsed page becomes a form in the target document.
 * needs_unicode_appearance is a separate test that callers make themselves.
 */
#include "cvn/pdf/unicode_appearance.h"

#include "cvn/pdf/content_lines.h"
#include "cvn/pdf/pdf_bytes.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace cvn::pdf {
namespace {

const QString UNICODE_FAMILY = QStringLiteral("DejaVu Sans");
constexpr double PADDING = 2;  // points between the box and the text, as the generator leaves
constexpr double AUTO_SIZE_SHARE = 0.7;  // of the box height, for a /DA size of 0

QByteArray drawn_value(double width, double height, const QString& value, double font_size)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QPdfWriter writer(&device);
    // At 72 dots per inch one painter unit is one point.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(std::ceil(width), std::ceil(height)), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter painter(&writer);
    QFont font(UNICODE_FAMILY);
    // A box 20 points high gives (20 - 4) * 0.7 = 11.2; one 6 points high would give 1.4 and is
    // raised to 4.
    font.setPointSizeF(font_size > 0 ? font_size : std::max(4.0, (height - 2 * PADDING) * AUTO_SIZE_SHARE));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, &writer);
    // The box sits at the bottom of the whole-point page, where user space starts.
    const double top = std::ceil(height) - height;
    // Painter y grows downwards. For a height of 19.4 the page is 20 and top is 0.6; with ascent 9
    // and descent 3 the baseline is 0.6 + 25.4 / 2 = 13.3, which leaves 3.7 above and below the
    // text.
    const double baseline = top + (height + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(PADDING, baseline), value);
    // Ending the painter completes the PDF, so `bytes` must not be used earlier.
    painter.end();
    return bytes;
}

}  // namespace

bool needs_unicode_appearance(const QString& value)
{
    std::string encoded;
    return !QUtil::utf8_to_pdf_doc(value.toStdString(), encoded, '?') ||
           !QUtil::utf8_to_win_ansi(value.toStdString(), encoded, '?');
}

void draw_unicode_appearance(QPDF& pdf, QPDFAnnotationObjectHelper widget, const QString& value, double font_size)
{
    const auto rect = widget.getRect();
    const double width = rect.urx - rect.llx;
    const double height = rect.ury - rect.lly;
    if (width <= 0 || height <= 0)
        return;
    const QByteArray bytes = drawn_value(width, height, value, font_size);
    const OwnedPdf layer = parsed_own_bytes(bytes);
    QPDFObjectHandle form = copied_page_form(pdf, *layer);
    // The page was rounded up to whole points; this restores the exact box.
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::newFromRectangle({0, 0, width, height}));
    QPDFObjectHandle annotation = widget.getObjectHandle();
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", form}}));
    // /AS picks one of several states, and /N is now a single stream.
    annotation.removeKey("/AS");
}

}  // namespace cvn::pdf
