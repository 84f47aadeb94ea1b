// Appearances for field values the field's own font cannot show.
#pragma once

#include <qpdf/QPDFAnnotationObjectHelper.hh>

#include <QString>

class QPDF;

namespace cvn::pdf {

// Whether the parser's own appearance generator would turn some of `value`
// into "?": it only encodes what its single-byte encodings hold.
bool needs_unicode_appearance(const QString& value);

// Draws `value` into the widget's normal appearance with DejaVu Sans
// (embedded, Greek and Cyrillic included). Characters that font lacks come
// from the system's fallback fonts; where none has them the renderer's
// missing-glyph box shows, never a "?".
void draw_unicode_appearance(QPDF& pdf, QPDFAnnotationObjectHelper widget, const QString& value, double font_size);

}  // namespace cvn::pdf
