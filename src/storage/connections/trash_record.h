// The content of a Trash entry's "record.json": where the item was, where its
// copy is, and when it was deleted. Written byte for byte as
// {"original": "…", "stored": "…", "deleted_at": "…"} with every character
// outside ASCII escaped, so a restore reads the record whatever wrote it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace cvn {

// Records longer than this are refused unread.
inline constexpr qsizetype MAX_TRASH_RECORD_BYTES = 8193;

struct TrashRecord {
    QString original;    // the provider path of the trashed item
    QString stored;      // "<entry>/files/<name>"
    QString deleted_at;  // trash_time_text of the deletion

    friend bool operator==(const TrashRecord&, const TrashRecord&) = default;
};

// Throws CloudWriteError "Invalid Trash record.".
[[noreturn]] void invalid_trash_record();

// ISO 8601 in UTC with "T", microseconds only when not zero, and "+00:00".
QString trash_time_text(const QDateTime& time);

QByteArray trash_record_json(const TrashRecord& record);

// The record of the entry at `entry_path` ("<trash root>/<32 hex>"), given
// the Trash root of a provider path. Throws CloudWriteError "Invalid Trash
// record." unless it is at most MAX_TRASH_RECORD_BYTES of UTF-8 JSON, an object
// with the three text fields, without NUL; `original` has no ".." segment and
// no "\", and shares the entry's Trash root; `stored` lies under the entry's
// "files/".
TrashRecord parse_trash_record(const QByteArray& bytes, const QString& entry_path,
                               const std::function<QString(const QString& path)>& trash_root_of);

}  // namespace cvn
