// Text lengths as the user counts them: in Unicode code points, so a character
// outside the Basic Multilingual Plane (an emoji) is one character, not two.
#pragma once

#include <QString>
#include <QStringView>

namespace cvn {

qsizetype code_point_count(QStringView text);

// The first `count` code points of `text`; never splits a surrogate pair.
QString left_code_points(const QString& text, qsizetype count);

}  // namespace cvn
