// How large an image Pixory reads or writes, and Folivo reads as a
// signature, so that a small file declaring a huge size (a decompression
// bomb) or a huge target fails with a clear message instead of exhausting
// memory or disk.
#pragma once

#include <QSize>
#include <QString>

namespace cvn {

// 200 megapixels: four times a 45-megapixel camera photo, a tenth of what a
// 50,000 × 50,000 target or a 60,000 × 60,000 declaration would need.
inline constexpr qint64 MAX_IMAGE_PIXELS = 200'000'000;

// Throws a ValueError naming `name` and the tool reading it when the image
// it declares is larger.
void check_source_size(QSize size, const QString& name, const QString& reader = QStringLiteral("Pixory"));
// The same for the size an image would be resized to.
void check_target_size(QSize size, const QString& name);

}  // namespace cvn
