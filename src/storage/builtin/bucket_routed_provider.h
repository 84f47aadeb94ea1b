// The all-buckets half that needs no account: a path is "<bucket>/<key>",
// and every operation on one object runs on the provider of its bucket with
// the key inside it. What the top level holds is the deriving provider's.
#pragma once

#include "cvn/cloud/cloud_paths.h"
#include "storage/builtin/cloud_provider.h"
#include "storage/storage_provider.h"

#include <utility>

namespace cvn {

class BucketRoutedProvider : public StorageProvider {
protected:
    using Address = cloud::BucketKey;

    // "\" counts as "/", empty and "." components are dropped; a ".." fails
    // with "Path escapes cloud bucket" before any request.
    static Address split(const QString& path);
    // As split; "Choose a folder or file inside a cloud bucket" for the top
    // level or a bucket alone.
    static Address object_address(const QString& path);

    // The provider of `bucket`, for one operation; on the calling thread.
    virtual CloudProvider bucket_provider(const QString& bucket) = 0;

    // Each needs a key inside a bucket (object_address) and hands the context
    // on to the bucket's provider.
    QString do_get_modified(const QString& path, const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::get_modified, context);
    }
    FileVersion do_file_version(const QString& path, const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::file_version, context);
    }
    QByteArray do_download(const QString& path, const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::download, context);
    }
    bool do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                          const DownloadTerms& terms) override
    {
        return in_bucket(path, &StorageProvider::download_file, local_file, context, terms);
    }
    QString do_download_file_and_time(const QString& path, const QString& local_file,
                                      const OperationContext& context, const DownloadTerms& terms) override
    {
        return in_bucket(path, &StorageProvider::download_file_and_time, local_file, context, terms);
    }
    bool do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                        const QString& created, bool overwrite, const OperationContext& context) override;
    bool do_create_folder(const QString& path, const QString& modified, const QString& created, bool overwrite,
                          const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::create_folder, modified, created, overwrite, context);
    }
    bool do_delete_item(const QString& path, const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::delete_item, context);
    }
    bool do_trash(const QString& path, const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::trash, context);
    }
    bool do_restore_from_trash(const QString& path, const OperationContext& context) override
    {
        return in_bucket(path, &StorageProvider::restore_from_trash, context);
    }

private:
    // Runs `operation` on the provider of the bucket that `path` names, with
    // the key inside it.
    template <typename Result, typename... Params, typename... Args>
    Result in_bucket(const QString& path, Result (StorageProvider::*operation)(const QString&, Params...),
                     Args&&... args)
    {
        const Address address = object_address(path);
        CloudProvider provider = bucket_provider(address.bucket);
        return (provider.*operation)(address.key, std::forward<Args>(args)...);
    }
};

}  // namespace cvn
