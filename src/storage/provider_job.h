// A job that works through one provider: built on the job's own thread,
// closed when the job ends, its failures told apart as the cloud's are.
#pragma once

#include "cvn/job.h"

#include <memory>

namespace cvn {

class Location;
class ProviderFactory;
class StorageProvider;

class ProviderJob : public Job {
    Q_OBJECT

public:
    using Job::Job;
    ~ProviderJob() override;

protected:
    // Builds the provider for `location`; call once per run, from work().
    StorageProvider& open_provider(const ProviderFactory& providers, const Location& location);
    // The provider open_provider() built.
    StorageProvider& provider() const { return *provider_; }

    // Closes the provider, which may hold a client's open connections.
    void clean_up() override;
    JobErrorKind error_kind(const std::exception& error) const override;

private:
    std::unique_ptr<StorageProvider> provider_;
};

}  // namespace cvn
