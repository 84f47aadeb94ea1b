/*
 * Turns a size outside the pixel limit into a ValueError, with one shared test for images read and
 * images to be written.
 */
#include "studios/image/image_limits.h"

#include "cvn/errors.h"

namespace cvn {

namespace {

bool within_limit(QSize size)
{
    // The product is widened first: 50,000 × 50,000 is 2,500,000,000, past what a 32-bit int
    // holds. The limit itself passes, as 20,000 × 10,000 does; a zero or negative side does not.
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= MAX_IMAGE_PIXELS;
}

QString pixel_text(QSize size)
{
    return QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height());
}

constexpr qint64 MEGAPIXEL = 1'000'000;

}  // namespace

void check_source_size(QSize size, const QString& name, const QString& reader)
{
    if (!within_limit(size))
        throw ValueError(QStringLiteral("“%1” declares %2, more than the %3 megapixels %4 reads.")
                             .arg(name, pixel_text(size))
                             .arg(MAX_IMAGE_PIXELS / MEGAPIXEL)
                             .arg(reader));
}

void check_target_size(QSize size, const QString& name)
{
    if (!within_limit(size))
        throw ValueError(QStringLiteral("“%1” would become %2, more than the %3 megapixels Pixory writes.")
                             .arg(name, pixel_text(size))
                             .arg(MAX_IMAGE_PIXELS / MEGAPIXEL));
}

}  // namespace cvn
