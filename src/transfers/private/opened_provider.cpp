#include "transfers/private/opened_provider.h"

#include "storage/provider_factory.h"

namespace cvn {

OpenedProvider::OpenedProvider(const ProviderFactory& providers, const Location& location)
    : provider_(providers.create(location))
{
    try {
        provider_->init();
    } catch (...) {
        close_quietly();
        throw;
    }
}

OpenedProvider::~OpenedProvider()
{
    close_quietly();
}

void OpenedProvider::close_quietly() noexcept
{
    try {
        provider_->close();
    } catch (...) {
        // Closing only drops a client: the action's outcome stands.
    }
}

}  // namespace cvn
