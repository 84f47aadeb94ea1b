/*
 * Defines the lookup from format name to dotted suffix; a QMap iterates by key, so TIFF comes
 * before WEBP.
 */
#include "studios/image/image_formats.h"

namespace cvn {

const QMap<QString, QString> FORMAT_SUFFIXES = {
    {QStringLiteral("JPEG"), QStringLiteral(".jpg")},
    {QStringLiteral("PNG"), QStringLiteral(".png")},
    {QStringLiteral("WEBP"), QStringLiteral(".webp")},
    {QStringLiteral("TIFF"), QStringLiteral(".tiff")},
};

}  // namespace cvn
