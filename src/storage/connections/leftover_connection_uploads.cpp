#include "storage/connections/leftover_connection_uploads.h"

#include "storage/connections/connection_store.h"
#include "storage/connections/object_writes.h"
#include "storage/object_place.h"
#include "storage/storage_provider.h"

namespace cvn {

cloud::ConnectionUploadAbort connection_upload_aborter(ConnectionStore& store)
{
    return [&store](const QJsonObject& fields, const std::atomic<bool>& cancelled) -> std::optional<bool> {
        const QString ident = fields.value(QStringLiteral("connection")).toString();
        const QString upload_id = fields.value(QStringLiteral("upload_id")).toString();
        const std::optional<ConnectionEntry> entry = ident.isEmpty() ? std::nullopt : store.entry(ident);
        if (upload_id.isEmpty() || !entry
            || normalised_endpoint(entry->value(QStringLiteral("endpoint")))
                != normalised_endpoint(fields.value(QStringLiteral("endpoint")).toString()))
            return std::nullopt;
        try {
            const std::unique_ptr<StorageProvider> provider = store.provider(ident);
            auto* writes = dynamic_cast<ObjectWrites*>(provider.get());
            if (!writes)
                return std::nullopt;
            writes->abort_upload(fields.value(QStringLiteral("bucket")).toString(),
                                 fields.value(QStringLiteral("key")).toString(), upload_id,
                                 OperationContext::watching(cancelled));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
}

}  // namespace cvn
