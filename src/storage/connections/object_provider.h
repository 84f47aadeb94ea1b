// The provider of a named S3-compatible connection (Backblaze B2, Amazon S3,
// Cloudflare R2), read side: listing, name tests, a file's version and
// downloads. Paths are relative to the connection's prefix; in an all-buckets
// connection the first segment is the bucket and the root lists the buckets.
// Its writes are those of ObjectWrites, its first base.
//
// Every failure leaves as a ConnectionError whose text is fixed (safe_error or
// the local-destination table), except a cancel (OperationCancelled). With a
// store, a disconnect or removal of the connection is noticed at every
// operation, before each listing page and at each download progress report.
// Used by one thread at a time.
#pragma once

#include "storage/connections/connection_fields.h"
#include "storage/connections/object_client_settings.h"
#include "storage/connections/object_writes.h"
#include "storage/connections/read_only_provider.h"

#include <QDateTime>

#include <memory>
#include <utility>

namespace cvn::s3 {
class S3Client;
struct ListObjectsV2Args;
}

namespace cvn {

class ConnectionStore;

// A listed object's last-modified time: date, time with seconds, fractional
// seconds only when present, then "+00:00"; "-" without one.
QString object_time_text(const QDateTime& value);

class ObjectProvider : public ObjectWrites, public ReadOnlyProvider {
public:
    // The provider's entry points, not the writes' own operations.
    using ReadOnlyProvider::copy_item;
    using ReadOnlyProvider::create_folder;
    using ReadOnlyProvider::move;
    using ReadOnlyProvider::permanently_delete;
    using ReadOnlyProvider::restore_from_trash;
    using ReadOnlyProvider::trash;
    using ReadOnlyProvider::upload_file;

    // Keeps the entry and keys; no network.
    ObjectProvider(ConnectionFields metadata, ConnectionSecrets credentials, ObjectClientOptions client_options = {});
    ~ObjectProvider() override;

    // The store whose entries tell whether the connection is still there;
    // without one (a verification) nothing is checked.
    void set_store(ConnectionStore* store, const QString& ident);

    // Throws ConnectionError "This cloud is disconnected. …" when the store no
    // longer holds the connection or holds it disconnected.
    void check_connected() const override;
    // The object key of a path; ".." fails before any request.
    QString _key(const QString& path) const;
    // (bucket, key) of a path.
    std::pair<QString, QString> target(const QString& path) const override;

protected:
    bool offers_read(ProviderOperation operation) const override;
    void do_init() override;
    void do_close() override;
    // The entry's endpoint and the path's bucket and key, the prefix included.
    std::optional<ObjectPlace> do_object_place(const QString& path) const override;
    // Folders first, then by case-folded name.
    QList<ProviderItem> do_list(const QString& folder, const OperationContext& context) override;
    // The parent's listing would hold exactly this name (case and all): an
    // object of that key, its marker, or names under it. Asks only about the
    // name's own prefix, so its cost does not grow with the parent folder.
    bool do_exists(const QString& path, const OperationContext& context) override;
    // The object's size and tag, from a HEAD on this connection's client.
    FileVersion do_file_version(const QString& path, const OperationContext& context) override;
    // The managed download into a part file beside `local_file`, which
    // replaces it only when complete.
    bool do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                          const DownloadTerms& terms) override;
    // The writes of ObjectWrites; the connection's access mode decides.
    bool do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                        const QString& created, bool overwrite, const OperationContext& context) override;
    bool do_create_folder(const QString& path, const QString& modified, const QString& created, bool overwrite,
                          const OperationContext& context) override;
    // Moves the item to the connection's Trash.
    bool do_delete_item(const QString& path, const OperationContext& context) override;
    bool do_trash(const QString& path, const OperationContext& context) override;
    bool do_restore_from_trash(const QString& path, const OperationContext& context) override;
    void do_permanently_delete(const QString& path, const OperationContext& context) override;
    // Never over anything: `overwrite` is ignored.
    bool do_copy_item(const QString& source, const QString& destination, bool overwrite,
                      const OperationContext& context) override;
    bool do_move(const QString& source, const QString& destination, bool overwrite,
                 const OperationContext& context) override;

    const ConnectionFields& metadata() const override;
    bool item_exists(const QString& path, const OperationContext& context) override;
    UploadLimits upload_limits() const override;
    bool all_buckets() const override;
    QString connection_ident() const override { return ident_; }
    QDateTime now() const override;

private:
    const s3::S3Client& client() override;
    QList<ProviderItem> list_buckets(const OperationContext& context);
    QList<ProviderItem> list_folder(const QString& folder, const OperationContext& context);
    // The bucket, prefix and delimiter that list one folder's names.
    s3::ListObjectsV2Args folder_listing(const QString& folder) const;
    // Whether the key `args.prefix` is an object or has names under it.
    bool item_at(s3::ListObjectsV2Args args, const OperationContext& context);

    ConnectionFields metadata_;
    ConnectionSecrets credentials_;
    ObjectClientOptions client_options_;
    QString prefix_;
    QString bucket_;
    bool all_buckets_ = false;
    ConnectionStore* store_ = nullptr;
    QString ident_;
    std::shared_ptr<const s3::S3Client> client_;
};

}  // namespace cvn
