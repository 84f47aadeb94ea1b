#include "studios/pdf_edit/page_thumbnail.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace cvn::studios {
namespace {

// A smooth scale reads every source pixel: from a 1224 x 1584 preview that is
// most of the time a page takes to show. Sampling down to this many times the
// icon first keeps the averaging (and the look) at a fraction of the cost.
constexpr int PRESAMPLE_FACTOR = 4;

QImage presampled(const QImage& preview, QSize fitted)
{
    const QSize limit = fitted * PRESAMPLE_FACTOR;
    if (preview.width() <= limit.width() && preview.height() <= limit.height())
        return preview;
    return preview.scaled(preview.size().scaled(limit, Qt::KeepAspectRatio).expandedTo(fitted), Qt::IgnoreAspectRatio,
                          Qt::FastTransformation);
}

// A rendered page is transparent where nothing is printed; on the list's
// background it would show only its ink.
QImage on_paper(const QImage& page)
{
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    return paper;
}

}  // namespace

QIcon page_thumbnail(const QImage& preview, qreal device_pixel_ratio)
{
    if (preview.isNull())
        return {};
    const qreal ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const QSize box(int(std::lround(THUMBNAIL_SIZE.width() * ratio)), int(std::lround(THUMBNAIL_SIZE.height() * ratio)));
    // At least a pixel each way: a long thin page would otherwise scale to
    // an empty image.
    QSize fitted = preview.size().scaled(box, Qt::KeepAspectRatio);
    fitted = fitted.expandedTo(QSize(1, 1));
    QPixmap pixmap = QPixmap::fromImage(
        on_paper(presampled(preview, fitted).scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    pixmap.setDevicePixelRatio(ratio);
    // The selected row's own pixmap too: the style would otherwise tint the
    // page with the selection colour, and a thumbnail should show the page.
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

}  // namespace cvn::studios
