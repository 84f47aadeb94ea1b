// The copy or move of items between two sides, one of them a named connection.
#include "transfers/named_transfer.h"

#include "cvn/location_ids.h"
#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_identity.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/local/local_provider.h"
#include "storage/provider_path.h"
#include "transfers/action_progress.h"
#include "transfers/local_target.h"
#include "transfers/local_upload_plan.h"
#include "transfers/private/direct_uploads.h"
#include "transfers/private/file_pool.h"
#include "transfers/private/locked_progress.h"
#include "transfers/private/opened_provider.h"
#include "transfers/skipped_entries.h"
#include "transfers/staging_folder.h"
#include "transfers/transfer_sources.h"

#include <QFile>
#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace cvn {
namespace {

// How often a file waiting for staging room looks again, and for a cancel.
constexpr std::chrono::milliseconds STAGING_ROOM_POLL{100};

const char MOVED_SOURCE_CHANGED[] =
    "The local source changed during upload. The cloud copy remains, and the local source was not moved to Trash.";

QString quoted(const QString& text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

bool is_builtin_cloud(const Location& location)
{
    return location.is_cloud() && !is_connection_location_id(location.id());
}

// Runs one job. Items are taken one after another on the calling thread, and the pool is used only
// inside a folder item, for its files. A local source is uploaded directly from where it lies; a
// cloud source is downloaded to a staging folder first and then published or uploaded. Pool tasks
// share the progress, the uploads, the recorded identities and the staging reservation, the last
// two each under a mutex of its own.
class NamedTransfer {
public:
    NamedTransfer(const ProviderFactory& providers, const FolderSnapshot& source, const FolderSnapshot& target,
                  TransferOperation operation, ActionProgress& progress, const NamedTransferOptions& options)
        : source_location_(source.location())
        , target_location_(target.location())
        , source_folder_(source.path())
        , target_folder_(target.path())
        , operation_(operation)
        , verb_(operation == TransferOperation::cut ? QStringLiteral("Moving") : QStringLiteral("Copying"))
        , progress_(progress)
        , options_(options)
        , source_(providers, source.location())
        , target_(providers, target.location())
        , source_local_(dynamic_cast<LocalProvider*>(source_.get()))
        , target_local_(dynamic_cast<LocalProvider*>(target_.get()))
        , files_(providers, source.location(), target.location(), *source_, *target_, progress_)
    {
    }

    void run(const QList<TransferItem>& items)
    {
        // Only a local source goes up directly, and only then are its bytes known.
        if (source_local_)
            uploads_.emplace(progress_, measure(items));
        // An exception from one item stops the job and leaves the earlier items done. Skipped
        // entries do not stop it; they are raised together after the last item.
        for (const TransferItem& item : items)
            transfer_item(item);
        skipped_.throw_if_any(operation_);
    }

private:
    QString source_path_of(const TransferItem& item) const
    {
        // An item that carries its own path does not depend on the source folder. Without one, the
        // name is taken as lying directly in that folder.
        return item.source_path.isEmpty() ? join_provider_path({source_folder_, item.name})
                                          : join_provider_path({item.source_path});
    }

    // The bytes of every local file of the job; 0 (no byte progress) when
    // they cannot be read now: the upload meets that itself.
    qint64 measure(const QList<TransferItem>& items) const
    {
        // Entries left out during measuring are dropped, because the upload meets them again and
        // adds them to skipped_; keeping both would name each one twice.
        SkippedEntries ignored;
        qint64 total = 0;
        try {
            for (const TransferItem& item : items) {
                const QString full = source_local_->_full(source_path_of(item));
                const std::optional<struct stat> status = local_item_status(full, full, ignored);
                if (!status)
                    continue;
                if (!S_ISDIR(status->st_mode)) {
                    total += qint64(status->st_size);
                    continue;
                }
                LocalUploadPlan plan(full, ignored);
                platform::DirectoryReader top(QFile::encodeName(full), true);
                // Only the file sizes of this plan are read, so the cloud path and the times stay
                // empty.
                plan.add_folder(full, {}, top, {});
                total += plan.total_bytes();
            }
        } catch (const std::exception&) {
            // One unreadable item gives up the total for the whole job. A partial sum would be too
            // small, and the bytes sent could run past it.
            return 0;
        }
        return total;
    }

    // Checks the names and the target before anything is written, then writes, and for a move
    // sends the source to Trash as the very last step. An exception at any earlier point therefore
    // leaves the source where it was.
    void transfer_item(const TransferItem& item)
    {
        const QString source = source_path_of(item);
        // An unsafe source name is skipped and the job goes on, but an unsafe destination name
        // ends the job. The destination must also be exactly one step, so that it cannot reach
        // into another folder.
        if (!safe_path_steps(item.name)) {
            skipped_.add(item.source_path.isEmpty() ? item.name : source, SkipReason::unsafe_name);
            return;
        }
        const QString destination = item.destination();
        if (const std::optional<QStringList> steps = safe_path_steps(destination); !steps || steps->size() != 1)
            throw ValueError(QString::fromUtf8(UNSAFE_DESTINATION_NAME).arg(destination));
        const QString target = join_provider_path({target_folder_, destination});
        refuse_into_itself(source, target);

        // The list covers one item only. After a move, an earlier item's paths name files already
        // sent to Trash, and comparing those again would fail the current item.
        identities_.clear();
        // Tells this item's skips from those of earlier items. If the count was 2 before and is 3
        // after, something in this item was left out, and a move then works as a copy for it.
        const int skipped_before = skipped_.count();
        progress_.report(verb_ + (item.is_dir ? QStringLiteral(" folder: ") : QStringLiteral(" file: "))
                         + quoted(source));
        // Asked before any byte is staged or uploaded, so a name already taken costs no transfer.
        if (target_->exists(target, action_context(progress_)))
            throw CloudWriteError(QString::fromUtf8(DESTINATION_ALREADY_EXISTS));
        if (source_local_)
            upload_local_item(source, target);
        else if (item.is_dir)
            copy_cloud_folder(source, target);
        else
            stage_file(*source_, *target_, source, target, std::nullopt, false);

        // A folder whose copy left entries out is kept whole.
        if (operation_ != TransferOperation::cut || skipped_.count() != skipped_before)
            return;
        // All files are compared before the single trash call, so one changed file keeps the whole
        // item in place. For a cloud source the list is empty and the loop passes.
        for (const auto& [path, identity] : identities_) {
            if (!platform::_file_still_matches(path, identity))
                throw CloudWriteError(QString::fromUtf8(MOVED_SOURCE_CHANGED));
        }
        progress_.report(QStringLiteral("Moving — destination saved; moving source to ")
                         + (source_local_ ? QStringLiteral("Local Trash") : QStringLiteral("Cloud Trash"))
                         + QStringLiteral(": ") + quoted(source));
        source_->trash(source, action_context(progress_));
    }

    // Compared where the objects are, so that two locations on one bucket
    // (two connections, or a connection and the built-in account) are
    // caught too; else, on one location, by path.
    void refuse_into_itself(const QString& source, const QString& target) const
    {
        const std::optional<ObjectPlace> from = source_->object_place(source);
        const std::optional<ObjectPlace> to = target_->object_place(target);
        // The path test needs the added slash: moving docs to docs/old is refused, while docs to
        // docs2 is allowed even though the text begins the same. Equal paths are refused too.
        const bool inside = from && to
            ? is_at_or_below(*to, *from)
            : source_location_ == target_location_ && (target == source || target.startsWith(source + u'/'));
        if (inside)
            throw CloudWriteError(QString::fromUtf8(OUTSIDE_SOURCE_FOLDER));
    }

    void upload_local_item(const QString& source, const QString& target)
    {
        const QString full = source_local_->_full(source);
        // The parent folder, so that skipped entries are shown with the item's own name in front:
        // for /data/photos an entry x is named from /data, as photos/x.
        const QString from = full.left(full.lastIndexOf(u'/'));
        const std::optional<struct stat> status = local_item_status(full, from, skipped_);
        if (!status)
            return;
        if (!S_ISDIR(status->st_mode)) {
            upload_local_file(*target_, full, target, false);
            return;
        }
        LocalUploadPlan plan(from, skipped_);
        platform::DirectoryReader top(QFile::encodeName(full), true);
        // The walk is finished before the first folder is created, so a folder that cannot be read
        // fails the item with nothing of it in the cloud yet.
        plan.add_folder(full, target, top, {});
        const auto source_of = [&](const QString& local) {
            return join_provider_path({source, SkippedEntries::shown_below(full, local)});
        };
        // Parents come before their subfolders in the markers, and all folders exist before the
        // first file is queued. That is what lets the uploads below pass true for into_new_folder.
        // The top folder is not reported here, as transfer_item has already done so.
        for (const FolderMarker& marker : plan.markers) {
            if (marker.local_path != full)
                progress_.report(verb_ + QStringLiteral(" folder: ") + quoted(source_of(marker.local_path)));
            create_cloud_folder(marker.cloud_path);
        }
        std::vector<FilePool::Task> uploads;
        for (const FileUpload& file : plan.files) {
            // The tasks refer to the plan's files and to source_of, both local to this method, so
            // they must have finished when run_all returns. Each uses the target provider handed
            // to it, not target_, which belongs to the owning thread.
            uploads.push_back([this, &file, &source_of](StorageProvider&, StorageProvider& to) {
                progress_.report(verb_ + QStringLiteral(" file: ") + quoted(source_of(file.local_path)));
                upload_local_file(to, file.local_path, file.cloud_path, true);
            });
        }
        files_.run_all(uploads);
    }

    // On the owning thread or a pool's, with that thread's target provider.
    // `into_new_folder`: the file's folder was made, empty, by this job.
    void upload_local_file(StorageProvider& to, const QString& local, const QString& target, bool into_new_folder)
    {
        const QString text = verb_ + QStringLiteral(" file — uploading: ") + quoted(target);
        progress_.report(text);
        const QString active = text + QStringLiteral(" — stream active");
        // A move proves its sources unchanged just before they go to Trash.
        const platform::FileIdentity identity = operation_ == TransferOperation::cut
            ? uploads_->upload(to, local, target, active, text, into_new_folder)
            : uploads_->upload_unchanged(to, local, target, active, text, into_new_folder);
        // Covers only the append, so that uploads on several threads do not wait for each other.
        const std::lock_guard lock(identities_mutex_);
        identities_.emplace_back(local, identity);
    }

    void create_cloud_folder(const QString& path)
    {
        // A false result is taken to mean that the name is in use, and the job stops rather than
        // merging into a folder it did not make.
        if (!target_->create_folder(path, {}, {}, false, action_context(progress_)))
            throw CloudWriteError(QString::fromUtf8(DESTINATION_ALREADY_EXISTS));
    }

    // The folder's files on the pool, then each of its folders in turn.
    void copy_cloud_folder(const QString& source, const QString& target)
    {
        // Reached only with a cloud source. Either way of creating the folder refuses an existing
        // one, so the files below can be staged as going into a new, empty folder.
        if (target_local_)
            create_local_folder(target_local_->_full(target));
        else
            create_cloud_folder(target);
        std::vector<FilePool::Task> files;
        std::vector<std::pair<QString, QString>> folders;
        for (const ProviderItem& row : source_->list(source, action_context(progress_))) {
            // Tested as listed: the path rules would read a "\" as a "/".
            const QString listed = source + u'/' + row.name;
            // A reason from the key itself comes first; otherwise the name must be one safe step.
            // A name such as a\b would be read as two steps, a and b, and land in a folder the
            // listing never had, so it is skipped.
            std::optional<SkipReason> refused = key_refusal(listed);
            if (const std::optional<QStringList> steps = safe_path_steps(row.name);
                !refused && (!steps || steps->size() != 1))
                refused = SkipReason::unsafe_name;
            if (refused) {
                skipped_.add(listed, *refused);
                continue;
            }
            const QString child = join_provider_path({source, row.name});
            const QString child_target = join_provider_path({target, row.name});
            if (row.is_dir) {
                folders.emplace_back(child, child_target);
                continue;
            }
            // Captured by value, since the paths and the row are gone once the loop moves on,
            // before the tasks run. Passing on the listed size saves a version request for each
            // file.
            files.push_back([this, child, child_target, size = row.size](StorageProvider& from, StorageProvider& to) {
                progress_.report(verb_ + QStringLiteral(" file: ") + quoted(child));
                stage_file(from, to, child, child_target, size, true);
            });
        }
        files_.run_all(files);
        // Subfolders wait until this folder's files are done and are entered from the owning
        // thread, so run_all is not called from inside a pool task, and the pool holds the files
        // of one folder at a time.
        for (const auto& [child, child_target] : folders) {
            progress_.report(verb_ + QStringLiteral(" folder: ") + quoted(child));
            copy_cloud_folder(child, child_target);
        }
    }

    // The room is kept beside what the files staged at the same time hold:
    // a file with no room beside them waits for them, and fails only when
    // there is none for it alone.
    void reserve_staging_room(const StagingFolder& staging, qint64 reserve)
    {
        std::unique_lock lock(staging_mutex_);
        // Free space alone would mislead, as other files may not have written all they reserved.
        // With 3 GiB reserved and 2 GiB needed, room for 5 GiB is asked for. Once nothing is
        // reserved the loop ends, and require_room decides for this file alone.
        while (staging_reserved_ > 0 && !staging.has_room(staging_reserved_ + reserve, options_.free_space)) {
            // Waiting releases the mutex, so a finishing file can give its share back. The time
            // limit is needed because neither a cancel nor space freed by another program signals
            // the condition.
            staging_room_freed_.wait_for(lock, STAGING_ROOM_POLL);
            progress_.check_cancelled();
        }
        // Comes before the addition: if it throws, nothing has been booked, and the caller has not
        // yet set the guard that would give it back.
        staging.require_room(staging_reserved_ + reserve, options_.free_space);
        staging_reserved_ += reserve;
    }

    // `listed_size`: the size the source's listing gave; else it is asked
    // for. `into_new_folder`: the target's folder was made, empty, by this
    // job. On the owning thread or a pool's, with that thread's providers.
    void stage_file(StorageProvider& from, StorageProvider& to, const QString& source, const QString& target,
                    std::optional<qint64> listed_size, bool into_new_folder)
    {
        const StagingFolder staging(options_.staging_parent);
        FileVersion version;
        // With a listed size no request is made and the version's tag keeps its default value.
        if (listed_size)
            version.size = *listed_size;
        else
            version = from.file_version(source, action_context(progress_));
        // A 3 GiB file reserves 6 GiB for a local target and 3 GiB for a cloud one. The guard
        // below has to subtract this same figure, so it is worked out once.
        const qint64 reserve = target_local_ ? 2 * version.size : version.size;
        reserve_staging_room(staging, reserve);
        // Set only after the reservation succeeded, and run on every way out, exceptions included.
        // The lock is dropped before notifying, so that a woken file can take it at once.
        const auto release = qScopeGuard([this, reserve] {
            {
                const std::lock_guard lock(staging_mutex_);
                staging_reserved_ -= reserve;
            }
            staging_room_freed_.notify_all();
        });

        const QString download_text = verb_ + QStringLiteral(" file — downloading: ") + quoted(source);
        progress_.report(download_text);
        OperationContext download = action_context(progress_);
        // The byte counts are ignored and the same text is sent again, as a sign of activity: only
        // direct uploads from a local source have a total to count against.
        download.progress = [this, receiving = download_text + QStringLiteral(" — receiving data")](qint64, qint64) {
            report_from_callback(progress_, receiving);
        };
        DownloadTerms terms;
        terms.expected_tag = version.tag;
        // The size the staging room was reserved for.
        terms.expected_size = version.size;
        terms.owner_only = true;
        from.download_file(source, staging.file(), download, terms);

        if (target_local_) {
            // The local target is complete after this; the staged file is renamed or copied into
            // place and no upload follows.
            publish_local_file(staging.file(), target_local_->_full(target), [this] { progress_.check_cancelled(); });
            return;
        }
        const QString upload_text = verb_ + QStringLiteral(" file — uploading: ") + quoted(target);
        progress_.report(upload_text);
        OperationContext upload = action_context(progress_);
        upload.into_new_folder = into_new_folder;
        // Only a target on a named connection gets this activity text; for the built-in cloud the
        // context's own progress setting is left as it is.
        if (is_connection_location_id(target_location_.id()))
            upload.progress = [this, active = upload_text + QStringLiteral(" — stream active")](qint64, qint64) {
                report_from_callback(progress_, active);
            };
        to.upload_file(staging.file(), target, {}, {}, false, upload);
    }

    const Location source_location_;
    const Location target_location_;
    const QString source_folder_;
    const QString target_folder_;
    const TransferOperation operation_;
    const QString verb_;
    // Shared by the pool's threads, one report at a time.
    LockedProgress progress_;
    // A reference, so the options must outlive this object. They do, as transfer() runs the job on
    // a temporary within one statement.
    const NamedTransferOptions& options_;
    // The order of declaration matters: members are initialised in it, and the local pointers and
    // the pool below are built from these two providers.
    const OpenedProvider source_;
    const OpenedProvider target_;
    // Null unless that side is the local disk. These two pointers choose the route of each item:
    // direct upload, staging and publishing, or staging and uploading.
    LocalProvider* const source_local_;
    LocalProvider* const target_local_;
    FilePool files_;
    // Filled by run() for a local source only. upload_local_file uses it without a test, which
    // holds because it is reached only when source_local_ is set.
    std::optional<DirectUploads> uploads_;
    SkippedEntries skipped_;
    // The local files the current item uploaded, as they were before.
    std::mutex identities_mutex_;
    // Appended to by pool threads under the mutex. transfer_item clears and reads it without the
    // lock, so no upload may still be running then.
    std::vector<std::pair<QString, platform::FileIdentity>> identities_;
    // What the files being staged now reserve of the staging drive.
    std::mutex staging_mutex_;
    std::condition_variable staging_room_freed_;
    // The sum reserved by the files now in stage_file, changed only under staging_mutex_. At zero
    // there is no other file worth waiting for.
    qint64 staging_reserved_ = 0;
};

}  // namespace

void transfer(const ProviderFactory& providers, const FolderSnapshot& source, const FolderSnapshot& target,
              const QList<TransferItem>& items, TransferOperation operation, ActionProgress& progress,
              const NamedTransferOptions& options)
{
    // The built-in cloud's top level holds buckets, which no transfer makes.
    if (is_builtin_cloud(target.location()) && trimmed_provider_path(target.path()).isEmpty())
        throw CloudWriteError(QString::fromUtf8(OPEN_CLOUD_BUCKET_FIRST));
    // While a cancel is asked for, any cancellation, such as that of a provider request cut short,
    // ends as ActionCancelled, so the user gets the one text about completed items. A cancellation
    // nobody asked for passes through unchanged.
    try {
        NamedTransfer(providers, source, target, operation, progress, options).run(items);
    } catch (const CancelledError&) {
        if (progress.cancel_requested())
            throw ActionCancelled();
        throw;
    }
}

QString named_transfer_description(const QList<TransferItem>& items, TransferOperation operation)
{
    const QString verb = operation == TransferOperation::cut ? QStringLiteral("Moving") : QStringLiteral("Copying");
    // A single item is named, as in Moving file “a.txt”, and any other number is counted, as in
    // Moving 3 files / folders. An empty list takes the counting branch, so first() is not called
    // on it.
    if (items.size() == 1)
        return verb + (items.first().is_dir ? QStringLiteral(" folder ") : QStringLiteral(" file "))
            + quoted(items.first().name);
    return verb + u' ' + QString::number(items.size()) + QStringLiteral(" files / folders");
}

}  // namespace cvn
