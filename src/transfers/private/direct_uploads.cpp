/*
 * Sends local files to a provider and turns its per-file callbacks into one running byte count for
 * the action. The file's identity is taken before the request, the callback adds only newly sent
 * bytes, and the remainder is added once the request returns. The checked variant then compares
 * the file on disk with that identity. The sum is shared by the threads that upload, so it changes
 * and is reported under one lock.
 */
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

DirectUploads::DirectUploads(ActionProgress& progress, qint64 total)
    : progress_(progress)
    , total_(total)
{
}

platform::FileIdentity DirectUploads::upload(StorageProvider& target, const QString& local,
                                             const QString& target_path, const QString& active_text,
                                             const QString& bytes_text, bool into_new_folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(local).constData(), &status) != 0)
        throw platform::SystemFailure::on_path(errno, local);
    const platform::FileIdentity identity = platform::_file_identity(status);
    // A file of exactly the limit still passes.
    if (identity.size > MAX_UPLOAD_SIZE)
        throw CloudWriteError(QStringLiteral("This upload exceeds the 20 GiB per-file limit."));

    // This file's bytes counted so far; a retried request counts none twice.
    qint64 counted = 0;
    OperationContext context = action_context(progress_);
    context.into_new_folder = into_new_folder;
    // Holds references to this call's texts and counter, so it must not be called after upload
    // returns.
    context.progress = [this, &active_text, &bytes_text, &counted, size = identity.size](qint64 done, qint64) {
        report_from_callback(progress_, active_text);
        const qint64 now = std::min<qint64>(done, size);
        // For a file of 100 bytes, callbacks at 60, then 30 after a retry, then 100 add 60,
        // nothing and 40.
        if (now > counted && !progress_.cancel_requested()) {
            add_bytes(bytes_text, now - counted);
            counted = now;
        }
    };
    target.upload_file(local, target_path, {}, {}, false, context);
    // Brings the file to its full size when the last callback came short of it: 90 of 100 adds 10.
    // A failed request throws before this line.
    add_bytes(bytes_text, identity.size - counted);
    return identity;
}

platform::FileIdentity DirectUploads::upload_unchanged(StorageProvider& target, const QString& local,
                                                       const QString& target_path, const QString& active_text,
                                                       const QString& bytes_text, bool into_new_folder)
{
    const platform::FileIdentity identity =
        upload(target, local, target_path, active_text, bytes_text, into_new_folder);
    // Compared only after the request ended, so a change at any moment of it counts. The copy
    // already made is not removed here.
    if (!platform::_file_still_matches(local, identity))
        throw CloudWriteError(QString::fromUtf8(COPIED_SOURCE_CHANGED));
    return identity;
}

void DirectUploads::add_bytes(const QString& text, qint64 more)
{
    // Held during the report as well, or a thread with a smaller sum could report after one with a
    // larger sum.
    const std::lock_guard lock(sent_mutex_);
    sent_ += more;
    if (total_ <= 0)
        return;
    try {
        // A file that grew after the total was taken can push the sum past it: 120 sent of 100 is
        // shown as 100.
        progress_.bytes(text, std::min(sent_, total_), total_);
    } catch (const CancelledError&) {
        // As for texts: the transfer's own check ends it.
    }
}

}  // namespace cvn
