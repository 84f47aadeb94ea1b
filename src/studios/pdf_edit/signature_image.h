// A left-pane image made ready to place as a signature: checked before its
// pixels are decoded, turned upright, shrunk to fit and encoded as PNG.
// Used once; never stored in the vault.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace cvn::studios {

// The largest placed signature image, in pixels; smaller ones keep their size.
inline constexpr QSize MAX_SIGNATURE_IMAGE{1600, 800};

// The PNG of the image at `path`: upright by its orientation tag, 8-bit RGBA,
// shrunk to fit MAX_SIGNATURE_IMAGE with its aspect ratio kept. Throws a
// ValueError for anything but a regular readable image, for one declaring
// more than MAX_IMAGE_PIXELS and for a JPEG cut short, an OperationError when
// decoding fails; their texts are for the user.
QByteArray signature_png(const QString& path);

}  // namespace cvn::studios
