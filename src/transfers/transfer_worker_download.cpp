// Downloads from the cloud to the local disk: a file, or a folder listed once
// and fetched on a task group, every target checked to stay inside the
// chosen folder.
#include "transfers/transfer_worker.h"

#include "cvn/platform/task_group.h"
#include "storage/provider_path.h"
#include "storage/storage_provider.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace cvn {
namespace {

// Whether every step of a relative path is short enough to be a local file
// name: a cloud key's steps may be longer.
bool fits_local_names(const QString& relative)
{
    const QStringList steps = relative.split(u'/');
    return std::all_of(steps.begin(), steps.end(),
                       [](const QString& step) { return QFile::encodeName(step).size() <= NAME_MAX; });
}

// Why a listed object cannot be fetched as itself, if it cannot: a marker
// holding bytes is a file whose name ends in an empty step.
std::optional<SkipReason> unfetchable(const TreeEntry& entry)
{
    if (entry.is_dir && entry.size > 0)
        return SkipReason::unsafe_name;
    if (const std::optional<SkipReason> refused = key_refusal(entry.key))
        return refused;
    if (!fits_local_names(entry.relative))
        return SkipReason::name_too_long;
    return std::nullopt;
}

// Where a listed object lands below `folder`; none for a key whose steps
// could name a place outside it.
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
    if (!fits_local_names(local_path.mid(local_path.lastIndexOf(u'/') + 1))) {
        skipped_.add(cloud_path, SkipReason::name_too_long);
        return;
    }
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
        const std::optional<SkipReason> refused = unfetchable(entry);
        const std::optional<QString> target = refused ? std::nullopt : local_target(local_path, entry);
        if (!target) {
            skipped_.add(entry.key, refused.value_or(SkipReason::unsafe_name));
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
