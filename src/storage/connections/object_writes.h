// The writes of a read-write S3-compatible connection, none of which replaces
// data it has not seen: new objects are created only where nothing is, and a
// large upload proves that the local file did not change while its parts went
// up. The first base of ObjectProvider, which supplies the hooks below.
//
// Every operation runs on the calling thread and blocks until the service has
// answered; a cancel through the context ends a request in flight. Failures
// leave as CloudWriteError (a refusal whose text is shown as it is),
// ConnectionError (its text from safe_error) or OperationCancelled.
#pragma once

#include "storage/connections/connection_fields.h"
#include "storage/connections/object_write_limits.h"
#include "storage/operation_context.h"

#include <QString>

#include <memory>
#include <utility>

namespace cvn::s3 {
class RequestBody;
class S3Client;
}  // namespace cvn::s3

namespace cvn {

class ObjectWrites {
public:
    ObjectWrites() = default;
    ObjectWrites(const ObjectWrites&) = delete;
    ObjectWrites& operator=(const ObjectWrites&) = delete;
    virtual ~ObjectWrites() = default;

    // check_connected, then ConnectionError "This connection is read-only. …"
    // unless the entry's access mode is "read_write". Every write calls it first.
    void writable() const;
    // A create-only PutObject (If-None-Match "*", none on Backblaze B2, where
    // the exists test before it is the only guard). A refusal of the
    // condition is CloudWriteError "Destination already exists. …".
    void put_new(const QString& bucket, const QString& key, std::shared_ptr<s3::RequestBody> body,
                 const OperationContext& context);
    // The folder's zero-byte marker "<key>/", where nothing of that name is.
    void create_folder(const QString& path, const OperationContext& context);
    // A new file at `path`: one create-only put up to the single-put limit,
    // else upload_multipart. Reports the bytes read of the file to the context
    // (a retried request counts again, capped at the file's size).
    void upload_file(const QString& local_file, const QString& path, const OperationContext& context);
    // A file past the single-put limit, part by part; any failure once the
    // upload is open aborts it. For upload_file only.
    void upload_multipart(const QString& local_file, const QString& path, const QString& bucket, const QString& key,
                          const OperationContext& context);

protected:
    // The connection entry.
    virtual const ConnectionFields& metadata() const = 0;
    // Throws ConnectionError "This cloud is disconnected. …".
    virtual void check_connected() const = 0;
    // (bucket, key) of a provider path.
    virtual std::pair<QString, QString> target(const QString& path) const = 0;
    // init: check_connected, then the client, built once.
    virtual const s3::S3Client& client() = 0;
    // Anything (file or folder) is at the path.
    virtual bool item_exists(const QString& path, const OperationContext& context) = 0;
    virtual UploadLimits upload_limits() const = 0;

    bool is_b2() const;

private:
    // put_new, a refused condition told with `refusal`.
    void put_new_refused_as(const QString& bucket, const QString& key, std::shared_ptr<s3::RequestBody> body,
                            const OperationContext& context, const char* refusal);
};

}  // namespace cvn
