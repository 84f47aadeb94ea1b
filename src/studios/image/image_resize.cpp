/*
 * Works out an image's new size from the settings, in whole pixels. A missing side is derived
 * first, then the box is fitted around the image's aspect ratio. Image sides must be above zero,
 * as they are divided by.
 */
#include "studios/image/image_resize.h"

#include "cvn/errors.h"

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

int whole_pixels(double value)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4; 0.3 gives 0, which is raised to
    // 1.
    return std::max(1, int(std::nearbyint(value)));
}

// The floor or the ceiling of `exact`, whichever gives the aspect nearer to
// `aspect` when paired with `other`; the floor on a tie. `aspect_of` turns a
// candidate and `other` into an aspect.
template <typename AspectOf>
int nearer_aspect(double exact, double aspect, AspectOf aspect_of)
{
    const int low = std::max(1, int(std::floor(exact)));
    const int high = std::max(1, int(std::ceil(exact)));
    return std::abs(aspect_of(high) - aspect) < std::abs(aspect_of(low) - aspect) ? high : low;
}

QSize fitted(QSize size, int box_width, int box_height)
{
    if (box_width >= size.width() && box_height >= size.height())
        return size;
    const double aspect = double(size.width()) / size.height();
    // The box is relatively wider than the image, so height is the limit: 4000 × 3000 in 1920 ×
    // 1080 becomes 1440 × 1080.
    if (double(box_width) / box_height >= aspect) {
        const int width = nearer_aspect(box_height * aspect, aspect,
                                        [&](int w) { return double(w) / box_height; });
        return {width, box_height};
    }
    // Width is the limit: 1000 × 333 in 100 × 100 needs 33.3, and 33 comes nearer to the aspect
    // than 34.
    const int height = nearer_aspect(box_width / aspect, aspect,
                                     [&](int h) { return double(box_width) / h; });
    return {box_width, height};
}

}  // namespace

ResizeMode resize_mode(const QString& word)
{
    if (word == u"Pixels")
        return ResizeMode::pixels;
    if (word == u"Percentage")
        return ResizeMode::percentage;
    throw ValueError(QStringLiteral("Unknown resize mode “%1”.").arg(word));
}

QSize _resize(QSize size, const ResizeSettings& settings)
{
    if (settings.mode == ResizeMode::percentage) {
        const double factor = settings.percentage / 100.0;
        return {whole_pixels(size.width() * factor), whole_pixels(size.height() * factor)};
    }
    if (settings.width == 0 && settings.height == 0)
        return size;
    // A side left at 0 keeps the image's own length; this path may enlarge or distort.
    if (!settings.preserve)
        return {settings.width ? settings.width : size.width(), settings.height ? settings.height : size.height()};

    // At most one side is 0 here. For 4000 × 3000 and width 1000, the height becomes 750.
    int width = settings.width;
    int height = settings.height;
    if (width == 0)
        width = whole_pixels(double(size.width()) * height / size.height());
    else if (height == 0)
        height = whole_pixels(double(size.height()) * width / size.width());
    return fitted(size, width, height);
}

}  // namespace cvn
