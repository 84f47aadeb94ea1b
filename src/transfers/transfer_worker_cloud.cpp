// The job's cloud side: the built-in account's all-buckets provider.
#include "transfers/transfer_worker.h"

#include "storage/builtin/cloud_buckets_provider.h"

namespace cvn {

std::unique_ptr<StorageProvider> make_builtin_cloud_provider()
{
    return std::make_unique<CloudBucketsProvider>();
}

}  // namespace cvn
