// ISO 8601 date texts.
#pragma once

#include <QDate>
#include <QStringView>

#include <optional>

namespace cvn::tallyo {

// The date of an ISO 8601 calendar, week or ordinal date, extended or basic
// ("2024-03-01", "20240301", "2024-W09-5", "2024W095", "2024-061", "2024061"),
// years 0001 to 9999; nothing for any other text.
std::optional<QDate> parse_iso_date(QStringView text);

}  // namespace cvn::tallyo
