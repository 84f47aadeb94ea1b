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
#include "transfers/private/opened_provider.h"
#include "transfers/skipped_entries.h"
#include "transfers/staging_folder.h"
#include "transfers/transfer_sources.h"

#include <QFile>

#include <optional>
#include <utility>
#include <vector>

namespace cvn {
namespace {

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
    {
    }

    void run(const QList<TransferItem>& items)
    {
        // Only a local source goes up directly, and only then are its bytes known.
        if (source_local_)
            uploads_.emplace(*target_, progress_, measure(items));
        for (const TransferItem& item : items)
            transfer_item(item);
        skipped_.throw_if_any(operation_);
    }

private:
    QString source_path_of(const TransferItem& item) const
    {
        return item.source_path.isEmpty() ? join_provider_path({source_folder_, item.name})
                                          : join_provider_path({item.source_path});
    }

    // The bytes of every local file of the job; 0 (no byte progress) when
    // they cannot be read now: the upload meets that itself.
    qint64 measure(const QList<TransferItem>& items) const
    {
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
                plan.add_folder(full, {}, top, {});
                total += plan.total_bytes();
            }
        } catch (const std::exception&) {
            return 0;
        }
        return total;
    }

    void transfer_item(const TransferItem& item)
    {
        const QString source = source_path_of(item);
        if (!safe_path_steps(item.name)) {
            skipped_.add(item.source_path.isEmpty() ? item.name : source, SkipReason::unsafe_name);
            return;
        }
        const QString destination = item.destination();
        if (const std::optional<QStringList> steps = safe_path_steps(destination); !steps || steps->size() != 1)
            throw ValueError(QString::fromUtf8(UNSAFE_DESTINATION_NAME).arg(destination));
        const QString target = join_provider_path({target_folder_, destination});
        refuse_into_itself(source, target);

        identities_.clear();
        const int skipped_before = skipped_.count();
        progress_.report(verb_ + (item.is_dir ? QStringLiteral(" folder: ") : QStringLiteral(" file: "))
                         + quoted(source));
        if (target_->exists(target, action_context(progress_)))
            throw CloudWriteError(QString::fromUtf8(DESTINATION_ALREADY_EXISTS));
        if (source_local_)
            upload_local_item(source, target);
        else if (item.is_dir)
            copy_cloud_folder(source, target);
        else
            stage_file(source, target, std::nullopt);

        // A folder whose copy left entries out is kept whole.
        if (operation_ != TransferOperation::cut || skipped_.count() != skipped_before)
            return;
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
        const bool inside = from && to
            ? is_at_or_below(*to, *from)
            : source_location_ == target_location_ && (target == source || target.startsWith(source + u'/'));
        if (inside)
            throw CloudWriteError(QString::fromUtf8(OUTSIDE_SOURCE_FOLDER));
    }

    void upload_local_item(const QString& source, const QString& target)
    {
        const QString full = source_local_->_full(source);
        const QString from = full.left(full.lastIndexOf(u'/'));
        const std::optional<struct stat> status = local_item_status(full, from, skipped_);
        if (!status)
            return;
        if (!S_ISDIR(status->st_mode)) {
            upload_local_file(full, target);
            return;
        }
        LocalUploadPlan plan(from, skipped_);
        platform::DirectoryReader top(QFile::encodeName(full), true);
        plan.add_folder(full, target, top, {});
        const auto source_of = [&](const QString& local) {
            return join_provider_path({source, SkippedEntries::shown_below(full, local)});
        };
        for (const FolderMarker& marker : plan.markers) {
            if (marker.local_path != full)
                progress_.report(verb_ + QStringLiteral(" folder: ") + quoted(source_of(marker.local_path)));
            create_cloud_folder(marker.cloud_path);
        }
        for (const FileUpload& file : plan.files) {
            progress_.report(verb_ + QStringLiteral(" file: ") + quoted(source_of(file.local_path)));
            upload_local_file(file.local_path, file.cloud_path);
        }
    }

    void upload_local_file(const QString& local, const QString& target)
    {
        const QString text = verb_ + QStringLiteral(" file — uploading: ") + quoted(target);
        progress_.report(text);
        const QString active = text + QStringLiteral(" — stream active");
        // A move proves its sources unchanged just before they go to Trash.
        const platform::FileIdentity identity = operation_ == TransferOperation::cut
            ? uploads_->upload(local, target, active, text)
            : uploads_->upload_unchanged(local, target, active, text);
        identities_.emplace_back(local, identity);
    }

    void create_cloud_folder(const QString& path)
    {
        if (!target_->create_folder(path, {}, {}, false, action_context(progress_)))
            throw CloudWriteError(QString::fromUtf8(DESTINATION_ALREADY_EXISTS));
    }

    void copy_cloud_folder(const QString& source, const QString& target)
    {
        if (target_local_)
            create_local_folder(target_local_->_full(target));
        else
            create_cloud_folder(target);
        for (const ProviderItem& row : source_->list(source, action_context(progress_))) {
            // Tested as listed: the path rules would read a "\" as a "/".
            const QString listed = source + u'/' + row.name;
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
            progress_.report(verb_ + (row.is_dir ? QStringLiteral(" folder: ") : QStringLiteral(" file: "))
                             + quoted(child));
            if (row.is_dir)
                copy_cloud_folder(child, child_target);
            else
                stage_file(child, child_target, row.size);
        }
    }

    // `listed_size`: the size the source's listing gave; else it is asked for.
    void stage_file(const QString& source, const QString& target, std::optional<qint64> listed_size)
    {
        const StagingFolder staging(options_.staging_parent);
        FileVersion version;
        if (listed_size)
            version.size = *listed_size;
        else
            version = source_->file_version(source, action_context(progress_));
        staging.require_room(target_local_ ? 2 * version.size : version.size, options_.free_space);

        const QString download_text = verb_ + QStringLiteral(" file — downloading: ") + quoted(source);
        progress_.report(download_text);
        OperationContext download = action_context(progress_);
        download.progress = [this, receiving = download_text + QStringLiteral(" — receiving data")](qint64, qint64) {
            report_from_callback(progress_, receiving);
        };
        DownloadTerms terms;
        terms.expected_tag = version.tag;
        terms.expected_size = version.size;
        terms.owner_only = true;
        source_->download_file(source, staging.file(), download, terms);

        if (target_local_) {
            publish_local_file(staging.file(), target_local_->_full(target), [this] { progress_.check_cancelled(); });
            return;
        }
        const QString upload_text = verb_ + QStringLiteral(" file — uploading: ") + quoted(target);
        progress_.report(upload_text);
        OperationContext upload = action_context(progress_);
        if (is_connection_location_id(target_location_.id()))
            upload.progress = [this, active = upload_text + QStringLiteral(" — stream active")](qint64, qint64) {
                report_from_callback(progress_, active);
            };
        target_->upload_file(staging.file(), target, {}, {}, false, upload);
    }

    const Location source_location_;
    const Location target_location_;
    const QString source_folder_;
    const QString target_folder_;
    const TransferOperation operation_;
    const QString verb_;
    ActionProgress& progress_;
    const NamedTransferOptions& options_;
    const OpenedProvider source_;
    const OpenedProvider target_;
    LocalProvider* const source_local_;
    LocalProvider* const target_local_;
    std::optional<DirectUploads> uploads_;
    SkippedEntries skipped_;
    // The local files the current item uploaded, as they were before.
    std::vector<std::pair<QString, platform::FileIdentity>> identities_;
};

}  // namespace

void transfer(const ProviderFactory& providers, const FolderSnapshot& source, const FolderSnapshot& target,
              const QList<TransferItem>& items, TransferOperation operation, ActionProgress& progress,
              const NamedTransferOptions& options)
{
    // The built-in cloud's top level holds buckets, which no transfer makes.
    if (is_builtin_cloud(target.location()) && trimmed_provider_path(target.path()).isEmpty())
        throw CloudWriteError(QString::fromUtf8(OPEN_CLOUD_BUCKET_FIRST));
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
    if (items.size() == 1)
        return verb + (items.first().is_dir ? QStringLiteral(" folder ") : QStringLiteral(" file "))
            + quoted(items.first().name);
    return verb + u' ' + QString::number(items.size()) + QStringLiteral(" files / folders");
}

}  // namespace cvn
