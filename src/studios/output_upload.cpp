/*
 * Runs one upload through a provider that is fetched on first need and then kept. Each step goes
 * through worded(), which records the text to show before the exception travels on to the caller.
 */
#include "studios/output_upload.h"

#include "storage/connections/safe_error.h"
#include "storage/storage_provider.h"
#include "window/studio_host/cloud_output_worker.h"

namespace cvn::studios {

OutputUpload::OutputUpload(ProviderSource provider_source)
    : provider_source_(std::move(provider_source))
{
}

void OutputUpload::prepare()
{
    worded([this] {
        // Makes a second call harmless, so run() can call prepare() whether or not the caller did.
        if (!provider_)
            provider_ = provider_source_();
    });
}

void OutputUpload::run(const QString& local, const QString& remote, const OperationContext& context)
{
    prepare();
    worded([&] { provider_->upload_file(local, remote, {}, {}, false, context); });
}

void OutputUpload::close()
{
    // There is no provider if fetching it failed or was never tried.
    if (provider_)
        provider_->close();
}

void OutputUpload::worded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        failure_ = upload_failure_text(error);
        throw;
    } catch (...) {
        failure_ = safe_error(std::current_exception()).message;
        throw;
    }
}

}  // namespace cvn::studios
