/*
 * Computes the size an image would have under the resize settings, by percentage, by exact sides
 * or fitted into a box, without touching pixels.
 */
#include "studios/image/preview_target.h"

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

int scaled_side(int side, double factor)
{
    return std::max(1, int(std::nearbyint(side * factor)));
}

QSize scaled(QSize size, double factor)
{
    return {scaled_side(size.width(), factor), scaled_side(size.height(), factor)};
}

}  // namespace

QSize preview_target(QSize picture, const ResizeSettings& settings)
{
    if (settings.mode == ResizeMode::percentage)
        return scaled(picture, settings.percentage / 100.0);
    // Without the aspect ratio each side stands alone, and a side of 0 keeps the picture's own.
    if (!settings.preserve)
        return {settings.width > 0 ? settings.width : picture.width(),
                settings.height > 0 ? settings.height : picture.height()};
    if (settings.width == 0 && settings.height == 0)
        return picture;
    // The tighter side wins: 4000 × 3000 into 1000 × 600 gives 0.25 and 0.2, so 800 × 600.
    double factor = 1.0;
    if (settings.width > 0)
        factor = std::min(factor, double(settings.width) / picture.width());
    if (settings.height > 0)
        factor = std::min(factor, double(settings.height) / picture.height());
    return scaled(picture, factor);
}

}  // namespace cvn
