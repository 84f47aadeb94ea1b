#include "storage/provider_job.h"

#include "cvn/cloud/job_error_kinds.h"
#include "storage/provider_factory.h"
#include "storage/storage_provider.h"

namespace cvn {

// Defined here, where StorageProvider is a complete type, as deleting through the unique_ptr
// requires; the header only declares the class.
ProviderJob::~ProviderJob() = default;

StorageProvider& ProviderJob::open_provider(const ProviderFactory& providers, const Location& location)
{
    provider_ = providers.create(location);
    return *provider_;
}

void ProviderJob::clean_up()
{
    // Null when the job ended before open_provider() succeeded.
    if (provider_)
        provider_->close();
}

JobErrorKind ProviderJob::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

}  // namespace cvn
