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
#include "storage/connections/edit_fingerprint.h"
#include "storage/connections/object_write_limits.h"
#include "storage/operation_context.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cvn::s3 {
struct DeleteObjectArgs;
class RequestBody;
class S3Client;
}  // namespace cvn::s3

namespace cvn {

// One object of an item, with the ETag it had when collected.
struct CollectedObject {
    QString bucket;
    QString key;
    QString etag;
};

// What a save-back leaves: the replacing object's fingerprint, and the key of
// the copy of the version it replaced, at the bucket's root.
struct SavedEdit {
    EditFingerprint fingerprint;
    QString history_key;
};

// An item's bucket and key and every object it is made of: the object at the
// key itself, then all under "<key>/" in listing order (its marker among them).
struct CollectedItem {
    QString bucket;
    QString key;
    std::vector<CollectedObject> objects;
};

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
    // (a retried request counts again, capped at the file's size). Looks for
    // the name first, unless the context writes into a new folder and the
    // put's own condition refuses a taken name (all but B2).
    void upload_file(const QString& local_file, const QString& path, const OperationContext& context);
    // A file past the single-put limit, part by part; any failure once the
    // upload is open aborts it. For upload_file only.
    // The upload is named in the in-flight journal while it is open, so that
    // one a killed run left is aborted at the next start.
    void upload_multipart(const QString& local_file, const QString& path, const QString& bucket, const QString& key,
                          const OperationContext& context);
    // Aborts an upload left open (an upload already gone counts as aborted).
    void abort_upload(const QString& bucket, const QString& key, const QString& upload_id,
                      const OperationContext& context);
    // Aborts the open uploads of exactly `key` begun between `from` and `to`
    // (the span in which a run killed at its opening request may have opened
    // one whose id it never learnt). Best effort: a failed listing leaves
    // them open.
    void abort_uploads_begun(const QString& bucket, const QString& key, const QDateTime& from, const QDateTime& to,
                             const OperationContext& context);

    // The item at `path`; CloudWriteError "The source no longer exists." when
    // nothing is there.
    CollectedItem objects(const QString& path, const OperationContext& context);
    // Server-side copies of every object of `source` under `destination`, each
    // bound to its collected ETag and (but on Backblaze B2, which has no such
    // test) created only where nothing is. Stops at the first refusal; the
    // copies made so far stay. Returns the collected source.
    CollectedItem copy_item(const QString& source, const QString& destination, const OperationContext& context);
    // Deletes each object, in order, only while it is still the one copied.
    void delete_copied_sources(const std::vector<CollectedObject>& objects, const OperationContext& context);
    // copy_item, then delete_copied_sources; also a connection's rename.
    void move(const QString& source, const QString& destination, const OperationContext& context);
    // ".wayfold-trash", or "<bucket>/.wayfold-trash" in an all-buckets connection.
    QString trash_root(const QString& path) const;
    // A copy in a new Trash entry with its record, then the source deleted.
    // A source changed after its copy stays, and so does the entry.
    void trash(const QString& path, const OperationContext& context);
    // Copies an entry's item back to where its record says, never over
    // anything; the entry stays in Trash.
    void restore_from_trash(const QString& path, const OperationContext& context);
    // Every version (and delete marker) of an item below its own Trash root,
    // the entry's record.json last.
    void permanently_delete(const QString& path, const OperationContext& context);

    // The object's fingerprint, from one HeadObject.
    EditFingerprint edit_fingerprint(const QString& path, const OperationContext& context);
    // Replaces the object at `path` with the edited local file, only while it
    // is still the version `expected` names (Amazon S3 and Cloudflare R2), after
    // a copy of that version went to ".wayfold-history/<32 hex>/<name>". Its
    // headers, metadata and (Amazon S3) tags are carried over. A failure after
    // the history copy keeps it; the local file is never touched.
    SavedEdit save_edited_file(const QString& local_file, const QString& path, const EditFingerprint& expected,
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
    // The first path segment is the bucket.
    virtual bool all_buckets() const = 0;
    // The connection's id in its store; empty without one.
    virtual QString connection_ident() const = 0;
    // The time a Trash record gives its deletion.
    virtual QDateTime now() const = 0;

    bool is_b2() const;
    bool is_r2() const;
    bool is_s3() const;

private:
    // put_new, a refused condition told with `refusal`.
    void put_new_refused_as(const QString& bucket, const QString& key, std::shared_ptr<s3::RequestBody> body,
                            const OperationContext& context, const char* refusal);
    // Every object at the key and under "<key>/", possibly none.
    std::vector<CollectedObject> collect(const QString& bucket, const QString& key, const OperationContext& context);
    // One server-side copy bound to the object's ETag and, where the service
    // can, to an empty destination.
    void copy_object(const CollectedObject& object, const QString& bucket, const QString& key,
                     const OperationContext& context);
    // Deletes the copied B2 version, or hides the key with a delete marker
    // when older versions would come back.
    void delete_b2_version(const std::string& bucket, const std::string& key, const std::string& version,
                           const OperationContext& context);
    // Whether a version was written between the copied one and this delete
    // marker (empty: the key's latest entry is taken for it).
    bool written_under_marker(const std::string& bucket, const std::string& key, const std::string& copied,
                              const std::string& marker, const OperationContext& context);
    // Each object's exact versions (Backblaze B2, Amazon S3) or its ETag (R2).
    std::vector<s3::DeleteObjectArgs> purge_list(const QString& path, const OperationContext& context);
};

}  // namespace cvn
