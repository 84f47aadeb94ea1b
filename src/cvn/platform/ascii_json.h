// JSON text as an ASCII-only encoder writes it, for the small files whose
// bytes other programs compare: Trash records and start-up profiles.
#pragma once

#include <QByteArray>
#include <QString>

namespace cvn::platform {

// `text` as a quoted JSON string: the short escapes, and \uXXXX (lower-case
// hex, UTF-16 units) for controls and everything past ASCII.
QByteArray ascii_json_string(const QString& text);

}  // namespace cvn::platform
