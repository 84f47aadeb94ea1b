#include "transfers/private/direct_uploads.h"

#include "cvn/platform/system_failure.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/object_write_limits.h"
#include "storage/storage_provider.h"
#include "transfers/action_progress.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace cvn {

OperationContext action_context(const ActionProgress& progress)
{
    return OperationContext::watching(progress.cancel_flag());
}

void report_from_callback(ActionProgress& progress, const QString& text)
{
    if (progress.cancel_requested())
        return;
    try {
        progress.report(text);
    } catch (const CancelledError&) {
        // A cancel that came just now: the transfer's own check ends it.
    }
}

DirectUploads::DirectUploads(StorageProvider& target, ActionProgress& progress, qint64 total)
    : target_(target)
    , progress_(progress)
    , total_(total)
{
}

platform::FileIdentity DirectUploads::upload(const QString& local, const QString& target_path,
                                             const QString& active_text, const QString& bytes_text)
{
    struct stat status {};
    if (::stat(QFile::encodeName(local).constData(), &status) != 0)
        throw platform::SystemFailure::on_path(errno, local);
    const platform::FileIdentity identity = platform::_file_identity(status);
    if (identity.size > MAX_UPLOAD_SIZE)
        throw CloudWriteError(QStringLiteral("This upload exceeds the 20 GiB per-file limit."));

    OperationContext context = action_context(progress_);
    context.progress = [this, &active_text, &bytes_text, size = identity.size](qint64 done, qint64) {
        report_from_callback(progress_, active_text);
        if (done > 0 && !progress_.cancel_requested())
            report_bytes(bytes_text, finished_ + std::min<qint64>(done, size));
    };
    target_.upload_file(local, target_path, {}, {}, false, context);
    finished_ += identity.size;
    report_bytes(bytes_text, finished_);
    return identity;
}

platform::FileIdentity DirectUploads::upload_unchanged(const QString& local, const QString& target_path,
                                                       const QString& active_text, const QString& bytes_text)
{
    const platform::FileIdentity identity = upload(local, target_path, active_text, bytes_text);
    if (!platform::_file_still_matches(local, identity))
        throw CloudWriteError(QString::fromUtf8(COPIED_SOURCE_CHANGED));
    return identity;
}

void DirectUploads::report_bytes(const QString& text, qint64 done)
{
    if (total_ <= 0)
        return;
    try {
        progress_.bytes(text, std::min(done, total_), total_);
    } catch (const CancelledError&) {
        // As for texts: the transfer's own check ends it.
    }
}

}  // namespace cvn
