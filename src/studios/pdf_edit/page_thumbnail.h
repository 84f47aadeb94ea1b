// A page-list icon made from a preview, kept at the size it is shown.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace cvn::studios {

// The page list's icons.
inline constexpr QSize THUMBNAIL_SIZE{64, 88};

// The preview on white paper, scaled to fit THUMBNAIL_SIZE times `device_pixel_ratio`
// (aspect kept), so the icon holds no more pixels than the list shows,
// rather than the whole preview.
QIcon page_thumbnail(const QImage& preview, qreal device_pixel_ratio);

}  // namespace cvn::studios
