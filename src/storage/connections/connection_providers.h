// The provider of a connection, by its kind.
#pragma once

#include "storage/connections/connection_fields.h"
#include "storage/connections/object_client_settings.h"

#include <memory>

namespace cvn {

class ConnectionStore;
class StorageProvider;

// Validates the settings again (a stored entry is never trusted), then builds
// an ObjectProvider for an S3-compatible kind, an OAuthProvider (read only,
// on the options' OAuth transport) for the others. Without a store (a
// verification) the provider checks no disconnects. Throws ConnectionError.
std::unique_ptr<StorageProvider> make_provider(const ConnectionFields& settings, const ConnectionSecrets& secrets,
                                               ConnectionStore* store = nullptr, const QString& ident = {},
                                               const ObjectClientOptions& client_options = {});

}  // namespace cvn
