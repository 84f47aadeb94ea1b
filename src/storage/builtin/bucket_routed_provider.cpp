/*
 * Splits a path of the whole drive into bucket and key, and routes uploads to the bucket's
 * provider.
 */
#include "storage/builtin/bucket_routed_provider.h"

#include "cvn/errors.h"

namespace cvn {

BucketRoutedProvider::Address BucketRoutedProvider::split(const QString& path)
{
    return cloud::bucket_and_key(path, QStringLiteral("Path escapes cloud bucket"));
}

BucketRoutedProvider::Address BucketRoutedProvider::object_address(const QString& path)
{
    Address address = split(path);
    // The key is empty for a bucket alone as well as for the top level.
    if (address.key.isEmpty())
        throw ValueError(QStringLiteral("Choose a folder or file inside a cloud bucket"));
    return address;
}

bool BucketRoutedProvider::do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                                          const QString& created, bool overwrite, const OperationContext& context)
{
    const Address address = object_address(path);
    // Written out because in_bucket passes the key first, while upload_file takes the local file
    // first.
    return bucket_provider(address.bucket).upload_file(local_file, address.key, modified, created, overwrite, context);
}

}  // namespace cvn
