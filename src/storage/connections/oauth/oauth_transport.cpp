/*
 * Builds the drives' HTTP transport from the store's client options: trust file, address overrides
 * and idle limit are copied, the connect timeout and the limit of four connections are fixed here.
 */
#include "storage/connections/oauth/oauth_transport.h"

#include "storage/connections/object_client_settings.h"

namespace cvn {

std::unique_ptr<s3::HttpTransport> oauth_transport(const ObjectClientOptions& options)
{
    s3::TransportSettings settings;
    settings.ca_file = options.ca_file;
    settings.resolve = options.resolve;
    settings.connect_timeout = std::chrono::seconds(10);
    settings.idle_timeout = options.oauth.idle_timeout;
    settings.max_connections = 4;
    return std::make_unique<s3::HttpTransport>(std::move(settings));
}

}  // namespace cvn
