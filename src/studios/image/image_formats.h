// The output formats Pixory offers and the suffix of each one's files.
#pragma once

#include <QMap>
#include <QString>

namespace cvn {

// "JPEG" → ".jpg", "PNG" → ".png", "WEBP" → ".webp", "TIFF" → ".tiff".
extern const QMap<QString, QString> FORMAT_SUFFIXES;

// The fifth choice: each source keeps its own format and suffix.
inline constexpr char KEEP_ORIGINAL[] = "Keep original";

}  // namespace cvn
