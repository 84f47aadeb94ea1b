/*
 * Builds the provider for a connection's settings and hands it back as the common StorageProvider.
 * The settings are validated first, and their kind then chooses between the S3-compatible provider
 * and the one that signs in through OAuth. A store is optional; when given, it is attached with
 * the connection's ident before the provider is returned.
 */
#include "storage/connections/connection_providers.h"

#include "storage/connections/connection_kinds.h"
#include "storage/connections/connection_validation.h"
#include "storage/connections/oauth/oauth_provider.h"
#include "storage/connections/oauth/oauth_transport.h"
#include "storage/connections/object_provider.h"

namespace cvn {

std::unique_ptr<StorageProvider> make_provider(const ConnectionFields& settings, const ConnectionSecrets& secrets,
                                               ConnectionStore* store, const QString& ident,
                                               const ObjectClientOptions& client_options)
{
    ConnectionFields checked = validate_connection(settings, secrets);
    // The kind is read from the validated fields before either branch moves them into its
    // provider.
    if (!is_object_kind(checked.value(QStringLiteral("provider")))) {
        auto provider = std::make_unique<OAuthProvider>(std::move(checked), secrets,
                                                        oauth_transport(client_options), client_options.oauth);
        if (store != nullptr)
            provider->set_store(store, ident);
        return provider;
    }
    auto provider = std::make_unique<ObjectProvider>(std::move(checked), secrets, client_options);
    if (store != nullptr)
        provider->set_store(store, ident);
    return provider;
}

}  // namespace cvn
