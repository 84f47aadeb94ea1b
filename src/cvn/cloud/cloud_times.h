// The times the built-in drive shows and stores, as Asia/Singapore time texts.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace cvn::s3 {
struct ObjectInfo;
}

namespace cvn::cloud {

// User metadata of files and folder markers, each a time text.
inline constexpr char CREATED_METADATA[] = "created";
inline constexpr char MODIFIED_METADATA[] = "modified";

// A stored date-time as a time text: "-" when there is none (invalid); one
// without a zone is taken as UTC.
QString stored_time_text(const QDateTime& value);

// The `modified` metadata of an object; empty when it has none.
QString preserved_modified(const s3::ObjectInfo& object);
// The modified time shown for an object: its `modified` metadata when present
// and not empty, else its last-modified time.
QString displayed_modified(const s3::ObjectInfo& object);
// The created time shown for an object: its `created` metadata, else "-".
QString displayed_created(const s3::ObjectInfo& object);

// The trash folder of one trash action: "%Y%m%d-%H%M%S-%f" in Asia/Singapore
// time, the last part six digits of microseconds ("20240301-080000-123456").
QString trash_stamp(std::chrono::system_clock::time_point when);

}  // namespace cvn::cloud
