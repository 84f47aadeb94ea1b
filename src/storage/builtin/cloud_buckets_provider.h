// The built-in cloud drive as the window shows it: the top level lists the
// account's buckets, every other path is "<bucket>/<key>". Each operation is
// handed to a CloudProvider for the bucket that the path names, on this
// provider's client; those on one object through BucketRoutedProvider.
// Buckets themselves are never created, renamed or deleted here; file actions
// act on objects inside a bucket.
//
// One instance may serve the GUI thread and background jobs at once: every
// operation holds the client by shared pointer for its whole run, so close()
// on one thread only drops this provider's reference and never frees a client
// that another thread is using; the next operation builds a new one.
#pragma once

#include "cvn/cloud/account_client.h"
#include "cvn/cloud/account_settings.h"
#include "storage/builtin/bucket_routed_provider.h"
#include "storage/builtin/cloud_provider.h"

#include <memory>
#include <mutex>

namespace cvn::s3 {
class S3Client;
}

namespace cvn {

class CloudBucketsProvider : public BucketRoutedProvider {
public:
    // Sends nothing: the client is built on first use. Listings share
    // `head_answers` when given (see CloudProvider).
    explicit CloudBucketsProvider(cloud::AccountSettings settings,
                                  cloud::TransferLimits limits = cloud::TransferLimits::built_in_account(),
                                  std::shared_ptr<HeadAnswerCache> head_answers = {});

    QString root_prefix() const { return {}; }
    bool offers(ProviderOperation operation) const override { return CloudProvider::offered(operation); }

protected:
    // Builds the client when none is held; fails with "Halvorn configuration
    // is incomplete. Check .env." when the account is not configured.
    void do_init() override;
    // Drops the client.
    void do_close() override;
    // The account's endpoint, the path's bucket and key.
    std::optional<ObjectPlace> do_object_place(const QString& path) const override;

    // At the top level one row per bucket (is_bucket), by case-folded name.
    QList<ProviderItem> do_list(const QString& path, const OperationContext& context) override;
    // Buckets whose name holds the query, then every bucket's own hits.
    QList<ProviderItem> do_search(const QString& query, const OperationContext& context) override;
    // A bucket exists when the account lists it; a path in an unlisted bucket
    // is false without further requests.
    bool do_exists(const QString& path, const OperationContext& context) override;
    QList<TreeEntry> do_list_tree(const QString& path, const OperationContext& context) override;

    // Within one bucket as CloudProvider does; across buckets object by
    // object, and a move then deletes exactly the objects it copied.
    bool do_copy_item(const QString& source, const QString& destination, bool overwrite,
                      const OperationContext& context) override;
    bool do_move(const QString& source, const QString& destination, bool overwrite,
                 const OperationContext& context) override;

    // On this provider's client, built when none is held.
    CloudProvider bucket_provider(const QString& bucket) override;

private:
    std::shared_ptr<const s3::S3Client> client();
    // Ends as soon as `context` is cancelled, even while the server answers nothing.
    QStringList bucket_names(const s3::S3Client& client, const OperationContext& context) const;
    bool copy_or_move(const QString& source, const QString& destination, bool overwrite,
                      const OperationContext& context, bool then_delete);
    bool copy_across(const Address& source, const Address& destination, bool overwrite,
                     const OperationContext& context, bool then_delete);

    const cloud::AccountSettings settings_;
    const cloud::TransferLimits limits_;
    const std::shared_ptr<HeadAnswerCache> head_answers_;
    std::mutex client_mutex_;
    std::shared_ptr<const s3::S3Client> s3_client_;
};

}  // namespace cvn
