// The Desktop Entry file format as far as an autostart entry needs it: an Exec
// line from an argument list, values escaped for the file, and reading a key
// of the "[Desktop Entry]" group back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn::platform {

// The arguments as one Exec value before the file's own escaping: an argument
// holding a reserved character (blank, quote, "$", "`", "\", …) or an empty
// one is put in double quotes, with `"`, "`", "$" and "\" inside escaped by a
// backslash. The caller refuses "%" (a field code) and control characters.
QString exec_line(const QStringList& arguments);

// `value` escaped as a string value of the file: "\" doubled, and newline,
// tab and carriage return written as "\n", "\t", "\r".
QString escaped_value(const QString& value);

// The value of `key` in the "[Desktop Entry]" group of `file` (UTF-8), with
// the file's escapes undone; nothing when the group or key is absent.
std::optional<QString> desktop_entry_value(const QByteArray& file, const QString& key);

}  // namespace cvn::platform
