// CloudProvider: transfers, folders, deletes, copies and moves.
#include "storage/builtin/cloud_provider.h"

#include "cvn/cloud/bucket_objects.h"
#include "cvn/cloud/cloud_times.h"
#include "cvn/errors.h"
#include "cvn/platform/time_text.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_transfers.h"
#include "storage/builtin/private/cancelled_as_provider.h"
#include "storage/object_download_args.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace cvn {
namespace {

AlreadyExistsError destination_exists(const QString& destination)
{
    return AlreadyExistsError(QStringLiteral("Destination already exists: %1").arg(destination));
}

bool is_below(const QString& key, const QString& folder)
{
    return key.startsWith(folder + u'/');
}

// The options of one managed transfer that reports to and stops with
// `context`, which outlives it. The transfer polls the cancel on the calling
// thread and stops its requests inside their current chunk. A download's
// size (-1 until then) is the one its first answer tells.
s3::TransferOptions transfer_options(const cloud::TransferLimits& limits, const OperationContext& context,
                                     qint64 total)
{
    s3::TransferOptions options;
    options.multipart_threshold = limits.multipart_threshold;
    options.part_size = limits.part_size;
    options.concurrency = limits.concurrency;
    if (context.progress) {
        // Both callbacks run on the calling thread.
        struct Moved {
            qint64 done = 0;
            qint64 total = -1;
        };
        auto moved = std::make_shared<Moved>(Moved{0, total});
        options.progress = [&context, moved](std::uint64_t bytes) {
            moved->done += qint64(bytes);
            context.report(moved->done, moved->total);
        };
        options.sized = [&context, moved](std::uint64_t whole) {
            moved->total = qint64(whole);
            context.report(moved->done, moved->total);
        };
    }
    // A context may be cancelled through its flag alone.
    if (context.cancelled || context.cancel_flag)
        options.cancelled = [&context] { return context.is_cancelled(); };
    return options;
}

// `created` of a write: the caller's when given; else the existing object's
// first creation time (its metadata, or its last-modified time); else now.
QString creation_text(const QString& given, const std::optional<s3::ObjectInfo>& existing)
{
    if (!given.isEmpty())
        return given;
    if (!existing)
        return platform::time_text_now();
    const QString created = cloud::displayed_created(*existing);
    return created != u"-" ? created : cloud::stored_time_text(existing->last_modified);
}

}  // namespace

bool CloudProvider::do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                                     const DownloadTerms& terms)
{
    fetch_file(path, local_file, context, terms);
    return true;
}

// The GET's own headers name the object's times, so no HEAD follows.
QString CloudProvider::do_download_file_and_time(const QString& path, const QString& local_file,
                                                 const OperationContext& context, const DownloadTerms& terms)
{
    return cloud::displayed_modified(fetch_file(path, local_file, context, terms));
}

s3::ObjectInfo CloudProvider::fetch_file(const QString& path, const QString& local_file,
                                         const OperationContext& context, const DownloadTerms& terms) const
{
    const QString key = key_for(path);
    QDir().mkpath(QFileInfo(local_file).absolutePath());
    s3::DownloadFileArgs args = object_download_args(bucket(), key, local_file, terms);
    args.transfer = transfer_options(limits_, context, -1);
    return cancelled_as_provider([&] { return s3::download_file(*s3_client_, args); });
}

bool CloudProvider::do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                                   const QString& created, bool overwrite, const OperationContext& context)
{
    const QString key = key_for(path);
    return cancelled_as_provider([&] {
        if (!overwrite && exists(path, context))
            throw destination_exists(path);
        s3::UploadFileArgs args;
        args.local_path = QFile::encodeName(local_file).toStdString();
        args.bucket = bucket();
        args.key = key.toStdString();
        const auto existing = created.isEmpty() ? head_or_nothing(key, context) : std::nullopt;
        args.metadata[cloud::CREATED_METADATA] = creation_text(created, existing).toStdString();
        if (!modified.isEmpty())
            args.metadata[cloud::MODIFIED_METADATA] = modified.toStdString();
        args.transfer = transfer_options(limits_, context, QFileInfo(local_file).size());
        s3::upload_file(*s3_client_, args);
        return true;
    });
}

bool CloudProvider::do_create_folder(const QString& path, const QString& modified, const QString& created,
                                     bool overwrite, const OperationContext& context)
{
    const QString key = key_for(path);
    if (key.isEmpty())
        return overwrite;  // the top level is always there, and always a folder
    return cancelled_as_provider([&] {
        const QString marker = key + u'/';
        const auto existing = head_or_nothing(marker, context);
        if (existing && !overwrite)
            return false;

        s3::PutObjectArgs args;
        args.bucket = bucket();
        args.key = marker.toStdString();
        args.metadata[cloud::CREATED_METADATA] = creation_text(created, existing).toStdString();
        if (!modified.isEmpty())
            args.metadata[cloud::MODIFIED_METADATA] = modified.toStdString();
        s3_client_->put_object(args, request_options(context));
        return true;
    });
}

bool CloudProvider::do_delete_item(const QString& path, const OperationContext& context)
{
    const QString key = key_for(path);
    if (key.isEmpty())
        throw PermissionError(QStringLiteral("folder not allowed to be deleted"));
    const std::string object_key = key.toStdString();
    const s3::CallOptions options = request_options(context);
    return cancelled_as_provider([&] {
        std::vector<std::string> keys;
        if (cloud::head_if_found(*s3_client_, bucket(), object_key, options))
            keys.push_back(object_key);
        for (const s3::ObjectSummary& object : cloud::objects_under(*s3_client_, bucket(), object_key + "/", options))
            keys.push_back(object.key);
        if (keys.empty())
            return false;
        cloud::delete_keys(*s3_client_, bucket(), keys, options);
        return true;
    });
}

std::vector<cloud::KeyCopy> CloudProvider::copy_keys(const QString& source_key, const QString& destination_key,
                                                     const OperationContext& context) const
{
    const s3::CallOptions options = request_options(context);
    const std::vector<cloud::KeyCopy> copies = cloud::plan_key_copies(
        *s3_client_, bucket(), source_key.toStdString(), destination_key.toStdString(), options);
    const bool is_file = copies.size() == 1 && copies.front().source_key == source_key.toStdString();
    // A folder copied below itself would copy onto its own sources, and a
    // move would then delete those copies.
    if (!copies.empty() && !is_file && is_below(destination_key, source_key))
        throw ValueError(QStringLiteral("Cannot copy a folder into itself: %1").arg(destination_key));
    cloud::copy_planned(*s3_client_, bucket(), bucket(), copies, limits_, options);
    return copies;
}

bool CloudProvider::do_copy_item(const QString& source, const QString& destination, bool overwrite,
                                 const OperationContext& context)
{
    return copy_or_move(source, destination, overwrite, false, context);
}

bool CloudProvider::move_keys(const QString& source_key, const QString& destination_key,
                              const OperationContext& context) const
{
    // copy_keys returns only once every copy is complete; a cancel before
    // that, or here, leaves every source in place and whatever copies were
    // made below the destination.
    const std::vector<cloud::KeyCopy> copies = copy_keys(source_key, destination_key, context);
    if (copies.empty())
        return false;
    context.throw_if_cancelled();
    cloud::delete_keys(*s3_client_, bucket(), cloud::source_keys(copies), request_options(context));
    return true;
}

bool CloudProvider::do_move(const QString& source, const QString& destination, bool overwrite,
                            const OperationContext& context)
{
    return copy_or_move(source, destination, overwrite, true, context);
}

bool CloudProvider::copy_or_move(const QString& source, const QString& destination, bool overwrite, bool then_delete,
                                 const OperationContext& context)
{
    const QString source_key = key_for(source);
    const QString destination_key = key_for(destination);
    return cancelled_as_provider([&] {
        if (destination_key.isEmpty() || (!overwrite && exists(destination, context)))
            throw destination_exists(destination);
        // An object onto itself is already there; a move that deleted its
        // source afterwards would lose it.
        if (source_key == destination_key)
            return exists(source, context);
        return then_delete ? move_keys(source_key, destination_key, context)
                           : !copy_keys(source_key, destination_key, context).empty();
    });
}

}  // namespace cvn
