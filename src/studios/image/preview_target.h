// The size Pixory's preview shows an image at, before anything is written.
#pragma once

#include "studios/image/image_resize.h"

#include <QSize>

namespace cvn {

// The new size of a picture of `picture` under `settings`, halves rounded to
// even and each side at least 1. Keeping the aspect ratio it scales both
// sides by one factor that never enlarges, so it may differ by a pixel from
// the size _resize writes, which picks the nearer aspect for the fitted side.
QSize preview_target(QSize picture, const ResizeSettings& settings);

}  // namespace cvn
