// The Studio font that text overlays are drawn with.
#pragma once

#include <QString>

namespace cvn::pdf {

inline const QString TEXT_FONT_NAME = QStringLiteral("FolivoVera");

// Registers the font file once per process (under a lock) and returns
// "FolivoVera"; fails with "Folivo free font is missing: <path>".
QString text_font();

// The family the drawing library knows the registered font by.
QString text_font_family();

// The file looked up: "assets/fonts/Vera.ttf" unless a test moved it.
QString text_font_file();
void set_text_font_file(const QString& path);

}  // namespace cvn::pdf
