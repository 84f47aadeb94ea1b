// The one word of each Studio kind, as `studioKind`, the factories and the
// host's calls spell it, and the word the hand-off's user texts say instead.
#pragma once

#include <QString>

namespace cvn {

inline const QString CONVERT_KIND = QStringLiteral("convert");
inline const QString IMAGE_KIND = QStringLiteral("image");
inline const QString EDIT_KIND = QStringLiteral("edit");
inline const QString ZIP_KIND = QStringLiteral("zip");
inline const QString CALC_KIND = QStringLiteral("calc");

// "Downloading x for document tool…" names Shiftly "document"; every other
// kind is said as it is spelt.
inline QString hand_off_word(const QString& kind)
{
    return kind == CONVERT_KIND ? QStringLiteral("document") : kind;
}

}  // namespace cvn
