// Which provider serves a location: the one place that maps a location to
// its provider. Local locations get a LocalProvider on their root, the
// built-in cloud the account's all-buckets provider, a named connection
// ("connection:" id) a new provider from its connection store. An OAuth drive
// or a ZIP location plugs in here too, and every caller that builds a
// provider (listings, transfers, the window's quick checks) gets it.
#pragma once

#include "cvn/cloud/account_settings.h"
#include "storage/storage_provider.h"

#include <functional>
#include <memory>

namespace cvn {

class ConnectionStore;
class Location;

class ProviderFactory {
public:
    // Builds a new provider for one location; may throw, and may run on any thread.
    using Builder = std::function<std::unique_ptr<StorageProvider>(const Location& location)>;

    // The program's own providers for `account`. `shared_cloud` is the
    // window's provider of the built-in cloud for quick checks; empty: one
    // is made here on first use of the account.
    explicit ProviderFactory(cloud::AccountSettings account, std::shared_ptr<StorageProvider> shared_cloud = {});
    // As above, but every create() goes to `builder` (tests wrap or script
    // the providers a worker gets; builtin() gives the program's own), and
    // shared() serves named connections from `connections`.
    ProviderFactory(cloud::AccountSettings account, std::shared_ptr<StorageProvider> shared_cloud, Builder builder,
                    ConnectionStore* connections = nullptr);

    // The program's own choice for `account` and the named connections of
    // `connections` (which must outlive every call; its refusals pass
    // through); throws LookupError "No storage provider serves location:
    // {id}" for any other location (the built-in cloud's root is the
    // account's user name).
    static Builder builtin(cloud::AccountSettings account, ConnectionStore* connections = nullptr);

    // A new provider for a worker thread, which owns and closes it.
    std::unique_ptr<StorageProvider> create(const Location& location) const;
    // The provider for a quick check on the GUI thread: a new LocalProvider
    // for a local location, the one shared provider for the built-in cloud,
    // a new one for a named connection; other locations fail as in builtin().
    std::shared_ptr<StorageProvider> shared(const Location& location) const;

private:
    cloud::AccountSettings account_;
    std::shared_ptr<StorageProvider> shared_cloud_;
    // The program's own choice, which shared() follows for all but the cloud.
    Builder own_;
    Builder builder_;
};

}  // namespace cvn
