// The job's cloud side: the built-in account's all-buckets provider.
#include "transfers/transfer_worker.h"

#include "cvn/cloud/account_settings.h"
#include "cvn/locations.h"
#include "storage/provider_factory.h"

namespace cvn {

std::unique_ptr<StorageProvider> make_builtin_cloud_provider()
{
    const cloud::AccountSettings& account = cloud::account_settings();
    return ProviderFactory::builtin(account)(LocationRegistry(account.username).get(QLatin1String(CLOUD_ID)));
}

}  // namespace cvn
