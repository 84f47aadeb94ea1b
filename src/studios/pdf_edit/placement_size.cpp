/*
 * Sizes an item for the page it is placed on, then keeps its corner within that page.
 */
#include "studios/pdf_edit/placement_size.h"

#include <algorithm>

namespace cvn::studios {

QSizeF placement_size(const QString& kind, QSizeF page, QSize image_pixels)
{
    if (kind == QLatin1String("check"))
        return {CHECK_SIZE, CHECK_SIZE};
    const double width = std::min(ITEM_WIDTH, ITEM_WIDTH_SHARE * page.width());
    // The empty check also keeps a zero width out of the division below.
    if (kind != QLatin1String("image") || image_pixels.isEmpty())
        return {width, ITEM_HEIGHT};
    // On a 600 by 800 page, a 300 by 100 image becomes 150 by 50; one of 100 by 1000 would be 1500
    // high and is held to 480.
    const double height = width * image_pixels.height() / image_pixels.width();
    return {width, std::min(IMAGE_HEIGHT_SHARE * page.height(), height)};
}

QPointF placement_corner(QPointF click, QSizeF item, QSizeF page)
{
    // max(0, …) last: an item wider than the page starts at its left edge.
    return {std::max(0.0, std::min(click.x(), page.width() - item.width())),
            std::max(0.0, std::min(click.y(), page.height() - item.height()))};
}

}  // namespace cvn::studios
