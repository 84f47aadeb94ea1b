// The multipart upload of a file past the single-put limit. One part is read
// from the file while it is sent and none is kept; the file's identity at the
// end must be the one it had when opened, and whatever fails once the upload
// is open aborts it, so no unfinished upload is left behind.
//
// States: opening (nothing to undo) → sending parts → checking the file and
// the destination → completing (each of these three aborts on failure) →
// verifying the size (aborts nothing: the object exists).
#include "storage/connections/object_writes.h"

#include "cvn/platform/in_flight_journal.h"
#include "cvn/s3/s3_lost_creates.h"
#include "cvn/s3/s3_transfers.h"
#include "storage/connections/private/object_calls.h"
#include "storage/connections/private/object_write_texts.h"
#include "storage/connections/upload_source.h"

#include <QDateTime>
#include <QJsonObject>

#include <algorithm>

namespace cvn {
namespace {

// The service's answer lacked what the step needs (an upload id, a part's ETag).
template <typename Call>
auto unconfirmed_as(const char* refusal, const Call& call)
{
    try {
        return call();
    } catch (const s3::ServiceError& error) {
        if (error.code() == "MalformedResponse")
            throw CloudWriteError(QString::fromUtf8(refusal));
        throw;
    }
}

}  // namespace

void ObjectWrites::upload_multipart(const QString& local_file, const QString& path, const QString& bucket,
                                    const QString& key, const OperationContext& context)
{
    fixed_failures([&] {
        const UploadLimits limits = upload_limits();
        const UploadSource source(local_file);
        const qint64 size = source.size();
        if (size > MAX_UPLOAD_SIZE || size <= limits.single_put_limit)
            throw CloudWriteError(QStringLiteral("The local file changed before upload. Nothing was uploaded."));
        check_connected();
        const s3::S3Client& s3_client = client();
        const s3::CallOptions options = call_options(context);
        const std::string bucket_name = bucket.toStdString();
        const std::string object_key = key.toStdString();
        QJsonObject fields{{"kind", platform::IN_FLIGHT_UPLOAD},
                           {"endpoint", metadata().value(QStringLiteral("endpoint"))},
                           {"bucket", bucket},
                           {"key", key},
                           {"connection", connection_ident()},
                           {platform::IN_FLIGHT_CREATE_SENT,
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
        platform::InFlightRecord journal(fields);
        const std::string upload_id = unconfirmed_as(
            "The cloud did not confirm the multipart upload start. The local file is retained.",
            [&] {
                // A cancel must not lose the id of an upload the server opened; the
                // loop below aborts it at once.
                s3::CallOptions opening;
                opening.stop_requested = s3::stop_after_grace([&context] { return context.is_cancelled(); });
                return s3_client.create_multipart_upload({bucket_name, object_key}, opening);
            });
        fields.insert(QStringLiteral("upload_id"), QString::fromStdString(upload_id));
        journal.update(fields);

        bool completing = false;
        try {
            std::vector<s3::CompletedPart> parts;
            for (qint64 sent = 0; sent < size;) {
                check_connected();
                context.report(sent, size);
                context.throw_if_cancelled();
                const qint64 length = std::min(limits.part_size, size - sent);
                const int number = int(parts.size()) + 1;
                const std::string etag = unconfirmed_as(
                    "A cloud part was not acknowledged. The unfinished upload was stopped.", [&] {
                        return s3_client.upload_part(
                            {bucket_name, object_key, upload_id, number, source.body(sent, length, false)}, options);
                    });
                parts.push_back({number, etag});
                sent += length;
                context.report(sent, size);
            }
            if (!source.unchanged())
                throw CloudWriteError(QString::fromUtf8(CHANGED_DURING_UPLOAD));
            check_connected();
            context.report(size, size);
            context.throw_if_cancelled();
            if (item_exists(path, context))
                throw CloudWriteError(
                    QStringLiteral("Destination appeared during upload. The unfinished upload was stopped."));
            completing = true;
            s3_client.complete_multipart_upload({bucket_name, object_key, upload_id, std::move(parts), !is_b2()},
                                                options);
        } catch (...) {
            // Past the caller's cancel, for a moment: the abort must go out after one,
            // and a server that stopped answering must not hold it.
            if (!s3::abort_multipart_within_grace(s3_client, {bucket_name, object_key, upload_id},
                                                  [&context] { return context.is_cancelled(); })) {
                journal.keep();
                throw CloudWriteError(QStringLiteral("The unfinished upload could not be cleaned up. Keep the local "
                                                     "file and inspect cloud multipart uploads before retrying."));
            }
            if (completing)
                throw CloudWriteError(QStringLiteral("Upload completion could not be confirmed. Keep the local file "
                                                     "and inspect the destination before retrying."));
            throw;
        }
        if (s3_client.head_object({bucket_name, object_key}, options).size != std::uint64_t(size))
            throw CloudWriteError(QStringLiteral("Upload finished but its cloud size could not be verified. Keep "
                                                 "the local file and inspect the destination before retrying."));
    });
}

void ObjectWrites::abort_upload(const QString& bucket, const QString& key, const QString& upload_id,
                                const OperationContext& context)
{
    fixed_failures([&] {
        check_connected();
        try {
            client().abort_multipart_upload({bucket.toStdString(), key.toStdString(), upload_id.toStdString()},
                                            call_options(context));
        } catch (const s3::ServiceError& error) {
            if (error.code() != "NoSuchUpload")
                throw;
        }
    });
}

void ObjectWrites::abort_uploads_begun(const QString& bucket, const QString& key, const QDateTime& from,
                                       const QDateTime& to, const OperationContext& context)
{
    const auto at = [](const QDateTime& time) {
        return s3::LostCreates::TimePoint(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
    };
    fixed_failures([&] {
        check_connected();
        s3::LostCreates unanswered;
        unanswered.lost(at(from), at(to));
        s3::abort_lost_creates(client(), bucket.toStdString(), key.toStdString(), unanswered, {},
                               call_options(context));
    });
}

}  // namespace cvn
