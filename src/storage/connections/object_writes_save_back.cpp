// Saving an edited file back over the object it was opened from: only while
// that object is still the version the editor started from, and only after a
// copy of that version went to the bucket's history folder, so neither
// another writer's work nor the user's original is ever lost.
//
// States: checks (nothing sent) → fingerprint compared → tags read (Amazon
// S3) → history copy → the put. A failure after the history copy keeps it.
#include "storage/connections/object_writes.h"

#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_transfers.h"
#include "storage/connections/private/object_calls.h"
#include "storage/connections/private/object_paths.h"
#include "storage/connections/private/object_write_texts.h"
#include "storage/connections/upload_source.h"

#include <QUuid>

namespace cvn {
namespace {

constexpr char HISTORY_FOLDER[] = ".wayfold-history";
constexpr char CHANGED_SINCE_OPENED[] =
    "The cloud file changed since it was opened. Save-back stopped; your edited local copy is retained.";

std::optional<std::string> present(const std::string& value)
{
    return value.empty() ? std::nullopt : std::optional(value);
}

// A version to name in a request: "null" is how S3 speaks of an object from
// before versioning, which a plain request reaches as well.
std::string named_version(const std::optional<std::string>& version)
{
    return version && *version != "null" ? *version : std::string();
}

}  // namespace

EditFingerprint ObjectWrites::edit_fingerprint(const QString& path, const OperationContext& context)
{
    return fixed_failures([&] {
        const s3::S3Client& s3_client = client();
        const auto [bucket, key] = target(path);
        const s3::ObjectInfo info =
            s3_client.head_object({bucket.toStdString(), key.toStdString()}, call_options(context));
        return EditFingerprint{present(info.etag), present(info.version_id), info.size, info.metadata, info.content};
    });
}

SavedEdit ObjectWrites::save_edited_file(const QString& local_file, const QString& path,
                                         const EditFingerprint& expected, const OperationContext& context)
{
    return fixed_failures([&] {
        writable();
        const s3::S3Client& s3_client = client();
        if (!is_s3() && !is_r2())
            throw CloudWriteError(QStringLiteral(
                "Automatic save-back is unavailable for this provider. Your edited local copy is retained."));
        const auto [bucket, key] = target(path);
        // A blank path would name the connection's own prefix.
        if (key.isEmpty() || bare_path(path).isEmpty() || !expected.etag)
            throw CloudWriteError(
                QStringLiteral("Cannot verify the original cloud file. Your edited local copy is retained."));
        const UploadSource source(local_file);
        const qint64 size = source.size();
        if (size > SAVE_BACK_LIMIT)
            throw CloudWriteError(QStringLiteral(
                "Save-back larger than 5 GiB is not supported. Your edited local copy is retained."));

        const EditFingerprint current = edit_fingerprint(path, context);
        if (current.etag != expected.etag || current.version_id != expected.version_id)
            throw CloudWriteError(QString::fromUtf8(CHANGED_SINCE_OPENED));
        const s3::CallOptions options = call_options(context);
        const std::string bucket_name = bucket.toStdString();
        const std::string object_key = key.toStdString();
        // Cloudflare R2 keeps no tags.
        const s3::TagSet tags = is_s3() ? s3_client.get_object_tagging(
                                              {bucket_name, object_key, named_version(current.version_id)}, options)
                                        : s3::TagSet{};

        const QString history_key = QString::fromLatin1(HISTORY_FOLDER) + u'/'
                                    + QUuid::createUuid().toString(QUuid::Id128) + u'/' + last_segment(key);
        s3::CopyAnySizeArgs history;
        history.copy.source_bucket = bucket_name;
        history.copy.source_key = object_key;
        history.copy.source_version_id = named_version(expected.version_id);
        history.copy.bucket = bucket_name;
        history.copy.key = history_key.toStdString();
        history.copy.if_source_match = *expected.etag;
        history.single_copy_limit = std::uint64_t(upload_limits().single_copy_limit);
        history.cancelled = [&context] { return context.is_cancelled(); };
        try {
            s3::copy_object_any_size(s3_client, history);
        } catch (const s3::ServiceError& error) {
            // The copy's source test saw another version than the one opened,
            // which without versions it can only name by its key.
            if (is_refused_condition(error))
                throw CloudWriteError(QString::fromUtf8(CHANGED_SINCE_OPENED));
            throw;
        }

        check_connected();
        context.report(0, size);
        context.throw_if_cancelled();
        // The body tests the file again before its last bytes go; an empty
        // file sends none, so it is tested here as well.
        if (!source.unchanged())
            throw CloudWriteError(QString::fromUtf8(CHANGED_DURING_UPLOAD));
        s3::PutObjectArgs put{bucket_name, object_key, reported_body(source.body(0, size, true), context)};
        put.metadata = current.metadata.value_or(s3::Metadata{});
        put.content = current.content;
        put.tagging = tags;
        put.if_match = *expected.etag;
        s3::PutObjectResult answer;
        try {
            answer = s3_client.put_object(put, options);
        } catch (const s3::ServiceError& error) {
            if (is_refused_condition(error))
                throw CloudWriteError(QStringLiteral("The cloud file changed during saving. Your edited local copy "
                                                     "and the backup are retained."));
            throw;
        }
        if (answer.etag.empty())
            throw CloudWriteError(QStringLiteral("The upload response could not be verified. Your local copy is "
                                                 "retained; refresh the cloud file before retrying."));

        EditFingerprint saved = expected;
        saved.etag = answer.etag;
        saved.version_id = present(answer.version_id);
        // The replacing object's own length, not the one it replaced.
        saved.content_length = std::uint64_t(size);
        return SavedEdit{std::move(saved), history_key};
    });
}

}  // namespace cvn
