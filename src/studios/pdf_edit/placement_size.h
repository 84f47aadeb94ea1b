// Where and how large an item placed on Folivo's page lands, in display
// points.
#pragma once

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace cvn::studios {

inline constexpr double ITEM_WIDTH = 150;
inline constexpr double ITEM_WIDTH_SHARE = 0.6;   // of the page's width
inline constexpr double ITEM_HEIGHT = 22;
inline constexpr double IMAGE_HEIGHT_SHARE = 0.6;  // of the page's height
inline constexpr double CHECK_SIZE = 22;

// A check mark is CHECK_SIZE square; other kinds ITEM_WIDTH wide at most and
// ITEM_HEIGHT high, an image as high as its aspect ratio makes it within its
// share of the page. An image without a size (`image_pixels` empty) takes
// ITEM_HEIGHT.
QSizeF placement_size(const QString& kind, QSizeF page, QSize image_pixels);

// The item's top-left corner for a click at `click`, moved so the item stays
// on the page.
QPointF placement_corner(QPointF click, QSizeF item, QSizeF page);

}  // namespace cvn::studios
