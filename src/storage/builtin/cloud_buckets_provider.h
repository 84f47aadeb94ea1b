// The built-in cloud drive as the window shows it: the top level lists the
// account's buckets, every other path is "<bucket>/<key>". Each operation is
// handed to a CloudProvider for the bucket that the path names, on this
// provider's client. Buckets themselves are never created, renamed or deleted
// here; file actions act on objects inside a bucket.
//
// One instance may serve the GUI thread and background jobs at once: every
// operation holds the client by shared pointer for its whole run, so close()
// on one thread only drops this provider's reference and never frees a client
// that another thread is using; the next operation builds a new one.
#pragma once

#include "cvn/cloud/account_client.h"
#include "cvn/cloud/account_settings.h"
#include "cvn/cloud/cloud_paths.h"
#include "storage/builtin/cloud_provider.h"
#include "storage/storage_provider.h"

#include <memory>
#include <mutex>

namespace cvn::s3 {
class S3Client;
}

namespace cvn {

class CloudBucketsProvider : public StorageProvider {
public:
    // Sends nothing: the client is built on first use.
    explicit CloudBucketsProvider(cloud::AccountSettings settings = cloud::account_settings(),
                                  cloud::TransferLimits limits = cloud::TransferLimits::built_in_account());

    QString root_prefix() const { return {}; }
    bool offers(ProviderOperation operation) const override { return CloudProvider::offered(operation); }

    // Builds the client when none is held; fails with "Halvorn configuration
    // is incomplete. Check .env." when the account is not configured.
    void init() override;
    // Drops the client.
    void close() override;

    // At the top level one row per bucket (is_bucket), by case-folded name.
    QList<ProviderItem> list(const QString& path = {}) override;
    // Buckets whose name holds the query, then every bucket's own hits.
    QList<ProviderItem> search(const QString& query) override;
    // A bucket exists when the account lists it; a path in an unlisted bucket
    // is false without further requests.
    bool exists(const QString& path) override;
    QList<TreeEntry> list_tree(const QString& path = {}) override;

    // These need a key inside a bucket: "Choose a folder or file inside a
    // cloud bucket" for the top level or a bucket alone.
    QString get_modified(const QString& path) override;
    QByteArray download(const QString& path) override;
    bool download_file(const QString& path, const QString& local_file,
                       const ProgressCallback& progress = {}) override;
    QString download_file_and_time(const QString& path, const QString& local_file) override;
    bool upload_file(const QString& local_file, const QString& path, const QString& modified = {},
                     const QString& created = {}, bool overwrite = true) override;
    bool create_folder(const QString& path, const QString& modified = {}, const QString& created = {},
                       bool overwrite = false) override;
    bool delete_item(const QString& path) override;
    bool trash(const QString& path) override;
    bool restore_from_trash(const QString& path) override;
    // Within one bucket as CloudProvider does; across buckets object by
    // object, and a move then deletes exactly the objects it copied.
    bool copy_item(const QString& source, const QString& destination, bool overwrite = true) override;
    bool move(const QString& source, const QString& destination, bool overwrite = true) override;

private:
    using Address = cloud::BucketKey;
    // "\" counts as "/", empty and "." components are dropped; a ".." fails
    // with "Path escapes cloud bucket" before any request.
    static Address split(const QString& path);
    static Address object_address(const QString& path);

    std::shared_ptr<const s3::S3Client> client();
    CloudProvider bucket_provider(const QString& bucket);
    QStringList bucket_names(const s3::S3Client& client) const;
    bool copy_across(const Address& source, const Address& destination, bool overwrite, bool then_delete);

    const cloud::AccountSettings settings_;
    const cloud::TransferLimits limits_;
    std::mutex client_mutex_;
    std::shared_ptr<const s3::S3Client> s3_client_;
};

}  // namespace cvn
