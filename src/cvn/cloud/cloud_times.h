// The times the built-in drive shows and stores, as Asia/Singapore time texts.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace cvn::cloud {

// A stored date-time as a time text: "-" when there is none (invalid); one
// without a zone is taken as UTC.
QString stored_time_text(const QDateTime& value);

// The trash folder of one trash action: "%Y%m%d-%H%M%S-%f" in Asia/Singapore
// time, the last part six digits of microseconds ("20240301-080000-123456").
QString trash_stamp(std::chrono::system_clock::time_point when);

}  // namespace cvn::cloud
