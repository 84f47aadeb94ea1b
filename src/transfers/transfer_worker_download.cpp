// Downloads from the cloud to the local disk: a file, or a folder listed once
// and fetched on a task group, every target checked to stay inside the
// chosen folder.
#include "transfers/transfer_worker.h"

#include "cvn/platform/task_group.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"

#include <QSet>

#include <optional>
#include <vector>

namespace cvn {
namespace {

// Where a listed object lands below `folder`. An object key is outside data:
// one whose steps are empty, "." or ".." could name a place outside the
// folder and gets none; the job leaves it out.
std::optional<QString> local_target(const QString& folder, const TreeEntry& entry)
{
    const std::optional<QStringList> steps = safe_path_steps(entry.relative);
    const QString target = steps ? folder + '/' + steps->join('/') : QString();
    if (!steps || !LocalProvider::lies_within(target, folder) || target == folder)
        return std::nullopt;
    return target;
}

struct FileDownload {
    QString key;
    QString local_path;
    qint64 size;
};

struct FolderTime {
    QString local_path;
    QString modified;
};

}  // namespace

void TransferWorker::_download_cloud_tree(const QString& cloud_path, const QString& local_path, bool is_dir)
{
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);
    if (!is_dir) {
        make_local_folders(parent_of(local_path));
        tally_.begin(1, 0);  // the size comes with the file's first answer
        // Known first, an empty object is fetched without a range, which
        // servers refuse (or, s3rver, answer wrongly) for it.
        const qint64 size = source_->offers(ProviderOperation::file_version)
            ? source_->file_version(cloud_path, OperationContext::watching(cancel_flag())).size
            : -1;
        download_one_file(cloud_path, local_path, size);
        return;
    }

    std::vector<FileDownload> files;
    std::vector<FolderTime> folders;
    qint64 bytes = 0;
    for (const TreeEntry& entry : source_->list_tree(cloud_path, OperationContext::watching(cancel_flag()))) {
        const std::optional<QString> target = local_target(local_path, entry);
        if (!target) {
            skipped_.add(entry.key, SkipReason::unsafe_name);
        } else if (entry.is_dir) {
            folders.push_back({*target, entry.modified});
        } else {
            files.push_back({entry.key, *target, entry.size});
            bytes += entry.size;
        }
    }
    tally_.begin(qint64(files.size()), bytes);

    make_local_folders(local_path);
    for (const FolderTime& folder : folders)
        make_local_folders(folder.local_path);
    QSet<QString> parents;
    for (const FileDownload& file : files) {
        const QString parent = parent_of(file.local_path);
        if (!parents.contains(parent)) {
            make_local_folders(parent);
            parents.insert(parent);
        }
    }

    platform::TaskGroup downloads(FILE_THREADS, &cancel_flag());
    for (const FileDownload& file : files)
        downloads.run([this, &file] { download_one_file(file.key, file.local_path, file.size); });
    downloads.wait();
    throw_if_cancelled(CANCELLED_BETWEEN_STEPS);

    // Last: writing the files changed their folders' times. The top folder
    // keeps its own.
    for (const FolderTime& folder : folders) {
        if (folder.modified != QLatin1String("-"))
            target_->set_modified(folder.local_path, folder.modified);
    }
}

// Runs on the pool's threads too: the provider serves concurrent calls, and
// the local provider's set_modified touches only the one file.
void TransferWorker::download_one_file(const QString& cloud_path, const QString& local_path, qint64 size)
{
    // The provider writes a private part file beside the target and renames
    // it into place only when complete.
    DownloadTerms terms;
    terms.expected_size = size;
    const QString modified = source_->download_file_and_time(cloud_path, local_path, byte_context(), terms);
    target_->set_modified(local_path, modified);
    tally_.file_done();
}

}  // namespace cvn
