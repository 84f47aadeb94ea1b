/*
 * Writes and reads the small JSON record of a trashed item. Writing joins three escaped strings in
 * a fixed layout. Reading goes from cheap tests to costly ones: size and encoding, then JSON
 * shape, then the three fields, and last whether the paths belong to the entry being read. A
 * failed test ends in invalid_trash_record, so a caller gets a full record or an exception.
 */
#include "storage/connections/trash_record.h"

#include "cvn/platform/ascii_json.h"
#include "storage/connections/cloud_write_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace cvn {
namespace {

constexpr const char* FIELDS[] = {"original", "stored", "deleted_at"};

bool valid_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder; hasError() has nothing to report before
    // it.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

void invalid_trash_record()
{
    throw CloudWriteError(QStringLiteral("Invalid Trash record."));
}

QString trash_time_text(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Milliseconds are scaled and padded to six digits: 45 ms becomes 45000 and prints as
    // ".045000".
    if (const int millis = utc.time().msec(); millis != 0)
        text += QStringLiteral(".%1").arg(millis * 1000, 6, 10, QLatin1Char('0'));
    return text + QStringLiteral("+00:00");
}

QByteArray trash_record_json(const TrashRecord& record)
{
    using platform::ascii_json_string;
    return "{\"original\": " + ascii_json_string(record.original) + ", \"stored\": "
           + ascii_json_string(record.stored) + ", \"deleted_at\": " + ascii_json_string(record.deleted_at) + "}";
}

TrashRecord parse_trash_record(const QByteArray& bytes, const QString& entry_path,
                               const std::function<QString(const QString& path)>& trash_root_of)
{
    if (bytes.size() > MAX_TRASH_RECORD_BYTES || !valid_utf8(bytes))
        invalid_trash_record();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        invalid_trash_record();
    const QJsonObject object = document.object();
    QString values[3];
    for (int i = 0; i < 3; ++i) {
        const QJsonValue value = object.value(QLatin1String(FIELDS[i]));
        // A missing field is an undefined value, so isString() refuses it too.
        if (!value.isString() || value.toString().isEmpty() || value.toString().contains(QChar(u'\0')))
            invalid_trash_record();
        values[i] = value.toString();
    }
    const TrashRecord record{values[0], values[1], values[2]};
    // For "a/trash/id" the root is "a/trash"; without a slash it is empty.
    const qsizetype slash = entry_path.lastIndexOf(u'/');
    const QString entry_root = slash < 0 ? QString() : entry_path.left(slash);
    const auto escapes = [](const QString& path) {
        // Whole segments are compared, so "a..b" passes and "a/../b" does not.
        return path.contains(u'\\') || path.split(u'/').contains(QStringLiteral(".."));
    };
    // The prefix test alone would accept "<entry>/files/../x", hence the escape test on `stored`
    // as well.
    if (escapes(record.original) || escapes(record.stored) || trash_root_of(record.original) != entry_root
        || !record.stored.startsWith(entry_path + QStringLiteral("/files/")))
        invalid_trash_record();
    return record;
}

}  // namespace cvn
