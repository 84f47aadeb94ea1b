/*
 * Turns stored date-times and object metadata into the texts shown for files, and names trash
 * folders by time. Missing and empty metadata both arrive as an empty text, which the displayed
 * functions replace with a fallback.
 */
#include "cvn/cloud/cloud_times.h"

#include "cvn/platform/time_text.h"
#include "cvn/s3/s3_operations.h"

namespace cvn::cloud {
namespace {

QString metadata_text(const s3::ObjectInfo& object, const char* name)
{
    const auto found = object.metadata.find(name);
    return found == object.metadata.end() ? QString() : QString::fromStdString(found->second);
}

}  // namespace

QString stored_time_text(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("-");
    // Relabels the clock reading as UTC without shifting it: 08:00 without a zone becomes 08:00
    // UTC.
    if (value.timeSpec() == Qt::LocalTime)
        return platform::time_text(QDateTime(value.date(), value.time(), Qt::UTC));
    return platform::time_text(value);
}

QString preserved_modified(const s3::ObjectInfo& object)
{
    return metadata_text(object, MODIFIED_METADATA);
}

QString displayed_modified(const s3::ObjectInfo& object)
{
    const QString modified = preserved_modified(object);
    return modified.isEmpty() ? stored_time_text(object.last_modified) : modified;
}

QString displayed_created(const s3::ObjectInfo& object)
{
    const QString created = metadata_text(object, CREATED_METADATA);
    return created.isEmpty() ? QStringLiteral("-") : created;
}

QString trash_stamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(when.time_since_epoch());
    // floor rounds down before the epoch too, where duration_cast would round towards zero, so
    // micros stays within 0 to 999999: -0.25 s splits into -1 s and 750000.
    const auto whole_seconds = floor<seconds>(since_epoch);
    const auto micros = (since_epoch - whole_seconds).count();
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(whole_seconds.count(), Qt::UTC);
    return platform::singapore_stamp(instant, QStringLiteral("yyyyMMdd-HHmmss-"))
        + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

}  // namespace cvn::cloud
