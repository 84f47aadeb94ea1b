// The provider of one bucket of the built-in account. It lives for one
// operation of the all-buckets provider, which hands it its client; object
// keys equal provider paths ("a/b/c").
//
// Folders are key prefixes ending in "/"; an explicit folder is a zero-byte
// marker "<folder>/". Files and markers carry the user metadata `created` and
// `modified` (time texts). Trashed items live under
// ".wayfold-trash/<stamp>/<former path>".
//
// Service errors (403, 404, …) and transport errors propagate unchanged,
// except where a probe below turns a service error into "-" or a negative
// answer. Safe to use from several threads at once: it holds only its bucket,
// its limits and a shared client.
#pragma once

#include "cvn/cloud/account_client.h"
#include "storage/storage_provider.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cvn::s3 {
class S3Client;
struct CallOptions;
struct ObjectInfo;
}

namespace cvn::cloud {
struct KeyCopy;
}

namespace cvn {

class HeadAnswerCache;

inline constexpr char CLOUD_TRASH_FOLDER[] = ".wayfold-trash";

class NameMatcher;

class CloudProvider : public StorageProvider {
public:
    // `head_answers`, when given, spares a listing the HeadObjects of objects
    // unchanged since an earlier listing answered them.
    CloudProvider(QString bucket_name, std::shared_ptr<const s3::S3Client> client,
                  cloud::TransferLimits limits = cloud::TransferLimits::built_in_account(),
                  std::shared_ptr<HeadAnswerCache> head_answers = {});

    const QString& bucket_name() const { return bucket_name_; }
    // Stripped from TreeEntry keys by callers; always empty here.
    QString root_prefix() const { return {}; }

    // The object key of a provider path: "\" counts as "/", empty and "."
    // components are dropped, "" is the bucket's top level. A ".." component
    // fails with "Path escapes cloud user root" before any request.
    static QString key_for(const QString& path);

    // What the built-in drive's providers offer: everything but the
    // local-disk search, permanent deletes from a connection Trash and
    // set_modified.
    static bool offered(ProviderOperation operation);
    bool offers(ProviderOperation operation) const override { return offered(operation); }

    // Every request of a call ends as soon as its context is cancelled, even
    // while the server answers nothing (the context's callback is polled on
    // the calling thread).
    static s3::CallOptions request_options(const OperationContext& context);

protected:
    // Folders first, then by lower-case name. A folder's own marker is not a
    // row, nor is the trash folder at the top level.
    QList<ProviderItem> do_list(const QString& folder, const OperationContext& context) override;
    // Every file and folder of the bucket whose name matches, outside the trash.
    QList<ProviderItem> do_search(const QString& query, const OperationContext& context) override;
    bool do_exists(const QString& path, const OperationContext& context) override;
    // Every object below the folder (its own marker excluded), in key order.
    QList<TreeEntry> do_list_tree(const QString& folder, const OperationContext& context) override;
    QString do_get_modified(const QString& path, const OperationContext& context) override;
    // HeadObject: the size and the ETag.
    FileVersion do_file_version(const QString& path, const OperationContext& context) override;
    QByteArray do_download(const QString& path, const OperationContext& context) override;
    // Into a part file beside `local_file`, which replaces it only when
    // complete; on a cancel or a failure the part file is removed. The
    // context's progress has no total: the size comes with the first range.
    // An expected tag binds every request with If-Match: a replaced object
    // fails with the service's precondition failure.
    bool do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                          const DownloadTerms& terms) override;
    QString do_download_file_and_time(const QString& path, const QString& local_file,
                                      const OperationContext& context, const DownloadTerms& terms) override;
    // A cancelled multipart upload is aborted, so nothing is left at the key.
    bool do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                        const QString& created, bool overwrite, const OperationContext& context) override;
    bool do_create_folder(const QString& path, const QString& modified, const QString& created, bool overwrite,
                          const OperationContext& context) override;
    // Permanent: the object at the key and every object below key + "/". A
    // cancel may come between two batches of deletes: what was sent is gone.
    bool do_delete_item(const QString& path, const OperationContext& context) override;
    bool do_trash(const QString& path, const OperationContext& context) override;
    bool do_restore_from_trash(const QString& path, const OperationContext& context) override;
    bool do_copy_item(const QString& source, const QString& destination, bool overwrite,
                      const OperationContext& context) override;
    // Copies, then deletes exactly the objects it copied. A failed or
    // cancelled copy leaves every source object in place.
    bool do_move(const QString& source, const QString& destination, bool overwrite,
                 const OperationContext& context) override;

private:
    std::string bucket() const;
    // do_search's rows: one listing of the bucket, then a HeadObject per match.
    QList<ProviderItem> search_rows(const NameMatcher& matcher, const OperationContext& context) const;
    std::optional<s3::ObjectInfo> head_or_nothing(const QString& key, const OperationContext& context) const;
    s3::ObjectInfo fetch_file(const QString& path, const QString& local_file, const OperationContext& context,
                              const DownloadTerms& terms) const;
    // Copies and returns what was copied; the destination is not tested.
    std::vector<cloud::KeyCopy> copy_keys(const QString& source_key, const QString& destination_key,
                                          const OperationContext& context) const;
    bool move_keys(const QString& source_key, const QString& destination_key, const OperationContext& context) const;
    // The two share their refusals: the top level, or a taken destination
    // without `overwrite`, is "Destination already exists".
    bool copy_or_move(const QString& source, const QString& destination, bool overwrite, bool then_delete,
                      const OperationContext& context);
    bool restore_entry(const QStringList& trash_path_parts, const OperationContext& context);

    QString bucket_name_;
    std::shared_ptr<const s3::S3Client> s3_client_;
    cloud::TransferLimits limits_;
    std::shared_ptr<HeadAnswerCache> head_answers_;
};

}  // namespace cvn
