// The creator marker of erased outputs, and sessions that hold one.
#pragma once

#include <QString>

class QPDF;

namespace cvn::pdf {

inline const QString PROTOTYPE_MARKER = QStringLiteral("Corvane Folivo prototype");

// Whether the document information's /Creator contains the marker.
bool has_marker(QPDF& pdf);
// Sets the document information's /Creator to the marker.
void set_marker(QPDF& pdf);

}  // namespace cvn::pdf
