/*
 * Chooses a provider through one chain of tests, held in the closure that builtin() returns.
 * create() follows builder_, which a caller may replace, while shared() follows own_, except that
 * the built-in cloud gets the one provider held here.
 */
#include "storage/provider_factory.h"

#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "cvn/locations.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/builtin/head_answer_cache.h"
#include "storage/connections/connection_store.h"
#include "storage/local/local_provider.h"

namespace cvn {
namespace {

bool is_builtin_cloud(const Location& location, const cloud::AccountSettings& account)
{
    return location.is_cloud() && location.root() == account.username;
}

}  // namespace

ProviderFactory::ProviderFactory(cloud::AccountSettings account, std::shared_ptr<StorageProvider> shared_cloud)
    : ProviderFactory(account, std::move(shared_cloud), builtin(account))
{
}

ProviderFactory::ProviderFactory(cloud::AccountSettings account, std::shared_ptr<StorageProvider> shared_cloud,
                                 Builder builder, ConnectionStore* connections)
    : account_(std::move(account))
    , shared_cloud_(shared_cloud ? std::move(shared_cloud) : std::make_shared<CloudBucketsProvider>(account_))
    , own_(builtin(account_, connections))
    , builder_(std::move(builder))
{
}

// The cache is made once with the closure; copies of the builder share it, while another builtin()
// call starts its own.
ProviderFactory::Builder ProviderFactory::builtin(cloud::AccountSettings account, ConnectionStore* connections)
{
    // Every listing of the account through this builder shares one cache.
    return [account = std::move(account), connections, head_answers = std::make_shared<HeadAnswerCache>()](
               const Location& location) -> std::unique_ptr<StorageProvider> {
        if (location.is_local())
            return std::make_unique<LocalProvider>(location.root());
        if (is_builtin_cloud(location, account))
            return std::make_unique<CloudBucketsProvider>(account, cloud::TransferLimits::built_in_account(),
                                                          head_answers);
        // Without a store, a connection's location falls through to the LookupError below.
        if (connections && location.is_cloud() && is_connection_location_id(location.id()))
            return connections->provider(location.root());
        throw LookupError(QStringLiteral("No storage provider serves location: %1").arg(location.id()));
    };
}

std::unique_ptr<StorageProvider> ProviderFactory::create(const Location& location) const
{
    return builder_(location);
}

std::shared_ptr<StorageProvider> ProviderFactory::shared(const Location& location) const
{
    if (is_builtin_cloud(location, account_))
        return shared_cloud_;
    // The new provider belongs to the caller alone; no copy is kept here.
    return own_(location);
}

}  // namespace cvn
