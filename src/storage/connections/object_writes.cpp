// The writing operations of a connection that create objects: the access
// test, the create-only put, folders and uploads.
#include "storage/connections/object_writes.h"

#include "storage/connections/private/object_calls.h"
#include "storage/connections/private/object_paths.h"
#include "storage/connections/private/object_write_texts.h"
#include "storage/connections/upload_source.h"

#include <QFileInfo>

namespace cvn {

// All three provider tests compare the entry's exact value; for any other value they are all
// false, and code asking only is_b2() or is_r2() takes its other branch.
bool ObjectWrites::is_b2() const
{
    return metadata().value(QStringLiteral("provider")) == u"b2";
}

bool ObjectWrites::is_r2() const
{
    return metadata().value(QStringLiteral("provider")) == u"r2";
}

bool ObjectWrites::is_s3() const
{
    return metadata().value(QStringLiteral("provider")) == u"s3";
}

void ObjectWrites::writable() const
{
    check_connected();
    if (metadata().value(QStringLiteral("access_mode")) != u"read_write")
        throw ConnectionError(QStringLiteral("This connection is read-only. Enable write access in Edit cloud."),
                              QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
}

// The access mode is not tested here: upload_file has called writable() before it comes to this
// put.
void ObjectWrites::put_new(const QString& bucket, const QString& key, std::shared_ptr<s3::RequestBody> body,
                           const OperationContext& context)
{
    fixed_failures([&] { put_new_refused_as(bucket, key, std::move(body), context, DESTINATION_EXISTS); });
}

// The caller supplies the refusal text, because a taken folder name and a taken file name are told
// differently. A null body makes the zero-byte folder marker.
void ObjectWrites::put_new_refused_as(const QString& bucket, const QString& key,
                                      std::shared_ptr<s3::RequestBody> body, const OperationContext& context,
                                      const char* refusal)
{
    s3::PutObjectArgs args{bucket.toStdString(), key.toStdString(), std::move(body)};
    args.if_none_match_any = !is_b2();
    try {
        client().put_object(args, call_options(context));
    } catch (const s3::ServiceError& error) {
        // Only a refused condition becomes the caller's text; other service errors go on to the
        // fixed_failures around the call.
        if (is_refused_condition(error))
            throw CloudWriteError(QString::fromUtf8(refusal));
        throw;
    }
}

void ObjectWrites::create_folder(const QString& path, const OperationContext& context)
{
    fixed_failures([&] {
        writable();
        // Called for its init, not its result: a client that cannot be built fails here, before
        // the path is resolved.
        client();
        const auto [bucket, key] = target(path);
        // A blank path would name the connection's own prefix.
        if (key.isEmpty() || bare_path(path).isEmpty())
            throw CloudWriteError(QStringLiteral("Select a folder inside a bucket."));
        const char* exists = "That location already exists.";
        // The put's own condition covers only the key "<key>/". For "docs" it would miss an object
        // "docs" or a name such as "docs/a.txt", so this look is needed with every provider.
        if (item_exists(path, context))
            throw CloudWriteError(QString::fromUtf8(exists));
        put_new_refused_as(bucket, key + u'/', nullptr, context, exists);
    });
}

void ObjectWrites::upload_file(const QString& local_file, const QString& path, const OperationContext& context)
{
    fixed_failures([&] {
        writable();
        client();
        const auto [bucket, key] = target(path);
        if (key.isEmpty())
            throw CloudWriteError(QStringLiteral("Select a file destination inside a bucket."));
        const qint64 size = QFileInfo(local_file).size();
        // Tested before the name is looked for, so a file that is too large costs no listing;
        // exactly 20 GiB still passes.
        if (size > MAX_UPLOAD_SIZE)
            throw CloudWriteError(QStringLiteral("This upload exceeds the 20 GiB per-file limit."));
        // B2's writes take no condition: only the look keeps a name from being replaced.
        if ((is_b2() || !context.into_new_folder) && item_exists(path, context))
            throw CloudWriteError(QString::fromUtf8(DESTINATION_EXISTS));
        // The same comparison as in upload_plan: with the default limit a file of exactly 5 GiB
        // still goes in one put.
        if (size > upload_limits().single_put_limit) {
            upload_multipart(local_file, path, bucket, key, context);
            return;
        }
        const UploadSource source(local_file);
        // The length sent comes from the UploadSource; the size measured earlier only chose
        // between the two ways up.
        put_new(bucket, key, reported_body(source.body(0, source.size(), true), context), context);
    });
}

}  // namespace cvn
