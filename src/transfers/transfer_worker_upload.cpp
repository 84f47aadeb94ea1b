// Uploads from the local disk to the cloud: a file as one object, a folder as
// its folder markers first and then its files, each on a task group; what
// cannot be uploaded is left out and named at the end.
#include "transfers/transfer_worker.h"

#include "cvn/platform/directory_reader.h"
#include "cvn/platform/task_group.h"
#include "cvn/platform/time_text_formatter.h"
#include "storage/storage_provider.h"
#include "transfers/local_upload_plan.h"

#include <QFile>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace cvn {

void TransferWorker::_upload_local_tree(const QString& local_path, const QString& cloud_path)
{
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);
    const QByteArray native = QFile::encodeName(local_path);
    const QString from = parent_of(local_path);
    const std::optional<struct stat> info = local_item_status(local_path, from, skipped_);
    if (!info)
        return;
    platform::TimeTextFormatter formatter;
    const LocalTimes times = local_times_at(AT_FDCWD, native.constData(), local_path, formatter);
    if (!S_ISDIR(info->st_mode)) {
        target_->upload_file(local_path, cloud_path, times.modified, times.created, true, byte_context());
        tally_.file_done();
        return;
    }

    LocalUploadPlan plan(from, skipped_);
    platform::DirectoryReader top(native, true);
    plan.add_folder(local_path, cloud_path, top, times);

    // The folders exist before any file. A cancel stops the markers too: a
    // server that stopped answering would hold it otherwise.
    platform::TaskGroup markers(MARKER_THREADS, &cancel_flag());
    for (const FolderMarker& marker : plan.markers)
        markers.run([this, &marker] {
            target_->create_folder(marker.cloud_path, marker.times.modified, marker.times.created, true,
                                   OperationContext::watching(cancel_flag()));
        });
    markers.wait();
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);

    platform::TaskGroup files(FILE_THREADS, &cancel_flag());
    for (const FileUpload& file : plan.files)
        files.run([this, &file] {
            target_->upload_file(file.local_path, file.cloud_path, file.times.modified, file.times.created, true,
                                  byte_context());
            tally_.file_done();
        });
    files.wait();
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);
}

}  // namespace cvn
