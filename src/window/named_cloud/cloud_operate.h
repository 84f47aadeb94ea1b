// One provider call on a named connection: a new provider of the location's
// connection for each call, so its secrets are read again every time, closed
// whether the call succeeds or fails. Runs on the calling (worker) thread.
#pragma once

#include "cvn/locations.h"
#include "storage/provider_factory.h"
#include "storage/storage_provider.h"

#include <memory>
#include <utility>

namespace cvn {

namespace detail {

// Closes the provider when the call leaves, however it leaves.
class ClosingProvider {
public:
    explicit ClosingProvider(std::unique_ptr<StorageProvider> provider) : provider_(std::move(provider)) {}
    ClosingProvider(const ClosingProvider&) = delete;
    ClosingProvider& operator=(const ClosingProvider&) = delete;
    ~ClosingProvider();

    StorageProvider& operator*() const { return *provider_; }

private:
    std::unique_ptr<StorageProvider> provider_;
};

}  // namespace detail

// `operation` (a callable taking StorageProvider&) on a provider built for
// `location`; its result, or its failure, passes through.
template <class Operation>
decltype(auto) operate(const ProviderFactory& providers, const Location& location, Operation&& operation)
{
    const detail::ClosingProvider provider(providers.create(location));
    return std::forward<Operation>(operation)(*provider);
}

}  // namespace cvn
