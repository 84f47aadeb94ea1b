// A provider of one side of an action, built through the factory and closed
// when the action ends, whatever happened.
#pragma once

#include "storage/storage_provider.h"

#include <memory>

namespace cvn {

class Location;
class ProviderFactory;

class OpenedProvider {
public:
    // Builds and initialises it; what the factory or init throws passes.
    OpenedProvider(const ProviderFactory& providers, const Location& location);
    ~OpenedProvider();
    OpenedProvider(const OpenedProvider&) = delete;
    OpenedProvider& operator=(const OpenedProvider&) = delete;

    StorageProvider& operator*() const { return *provider_; }
    StorageProvider* operator->() const { return provider_.get(); }
    StorageProvider* get() const { return provider_.get(); }

private:
    void close_quietly() noexcept;

    std::unique_ptr<StorageProvider> provider_;
};

}  // namespace cvn
