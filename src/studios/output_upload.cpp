#include "studios/output_upload.h"

#include "storage/connections/safe_error.h"
#include "storage/storage_provider.h"
#include "window/studio_host/cloud_output_worker.h"

namespace cvn::studios {

OutputUpload::OutputUpload(ProviderSource provider_source)
    : provider_source_(std::move(provider_source))
{
}

void OutputUpload::run(const QString& local, const QString& remote)
{
    try {
        provider_ = provider_source_();
        provider_->upload_file(local, remote, {}, {}, false);
    } catch (const std::exception& error) {
        failure_ = upload_failure_text(error);
        throw;
    } catch (...) {
        failure_ = safe_error(std::current_exception()).message;
        throw;
    }
}

void OutputUpload::close()
{
    if (provider_)
        provider_->close();
}

}  // namespace cvn::studios
