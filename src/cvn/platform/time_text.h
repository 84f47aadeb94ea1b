// Time texts of the local disk and the built-in cloud: "%Y-%m-%d %H:%M:%S" in
// Asia/Singapore, whatever the machine's own zone.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace cvn::platform {

// The fixed zone of every time text.
QTimeZone singapore_zone();

// "2024-03-01 08:00:00" for 2024-03-01T00:00:00Z.
QString time_text(const QDateTime& instant);

// The current time as a time text.
QString time_text_now();

// The instant a time text names; nothing for "-", empty or malformed texts.
std::optional<QDateTime> parse_time_text(const QString& text);

// `format` (QDateTime format letters) applied to the instant in Singapore time,
// for stamps such as "yyyyMMdd-HHmmss".
QString singapore_stamp(const QDateTime& instant, const QString& format);

}  // namespace cvn::platform
