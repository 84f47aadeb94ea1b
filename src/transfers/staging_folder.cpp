/*
 * Makes a temporary folder for one staged file, records it in the in-flight journal and answers
 * whether its drive has room. The room test takes the free-space function from the caller.
 */
#include "transfers/staging_folder.h"

#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/staging_folder_name.h"
#include "storage/connections/cloud_write_error.h"

#include <QJsonObject>

namespace cvn {

StagingFolder::StagingFolder(const QString& parent)
    : folder_((parent.isEmpty() ? platform::private_temp_folder() : parent) + u'/'
              + QLatin1String(platform::STAGING_FOLDER_PREFIX) + QLatin1String("XXXXXX"))
{
    if (!folder_.isValid())
        throw OperationError(QStringLiteral("Could not create a staging folder for this transfer: %1")
                                 .arg(folder_.errorString()));
    // Recorded only now because the folder's final name is not known until it has been made.
    journal_.emplace(QJsonObject{{"kind", platform::IN_FLIGHT_STAGING_FOLDER}, {"path", folder_.path()}});
}

QString StagingFolder::file() const
{
    return folder_.filePath(QStringLiteral("file"));
}

bool StagingFolder::has_room(qint64 reserve, const platform::FreeSpace& free_space) const
{
    const qint64 free = free_space(folder_.path());
    // A negative answer means the free space is unknown and passes. A reserve of 5 GiB otherwise
    // needs 25 GiB free; exactly that much is enough.
    return free < 0 || free >= reserve + STAGING_HEADROOM;
}

void StagingFolder::require_room(qint64 reserve, const platform::FreeSpace& free_space) const
{
    if (!has_room(reserve, free_space))
        throw CloudWriteError(
            QStringLiteral("Not enough free disk space for this transfer while retaining 20 GiB headroom."));
}

}  // namespace cvn
