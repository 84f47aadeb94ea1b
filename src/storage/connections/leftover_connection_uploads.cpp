/*
 * Builds a callback that aborts unfinished uploads from journal records, each naming a connection,
 * endpoint, bucket and key. It answers nothing when the record does not fit a usable connection,
 * true when the abort went through, and false when it threw.
 */
#include "storage/connections/leftover_connection_uploads.h"

#include "cvn/platform/in_flight_journal.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/object_writes.h"
#include "storage/object_place.h"
#include "storage/storage_provider.h"

#include <QDateTime>

#include <algorithm>

namespace cvn {
namespace {

// How long after its opening request went out an upload may still have been
// opened for it: the request's connect and idle limits (s3::ClientOptions).
constexpr qint64 UNANSWERED_CREATE_REACH_MS = 120'000;

}  // namespace

cloud::ConnectionUploadAbort connection_upload_aborter(ConnectionStore& store)
{
    // Nothing this run opened is touched: it began after this.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The store is captured by reference and must outlive the callback.
    return [&store, started](const QJsonObject& fields, const std::atomic<bool>& cancelled) -> std::optional<bool> {
        const QString ident = fields.value(QStringLiteral("connection")).toString();
        const QString upload_id = fields.value(QStringLiteral("upload_id")).toString();
        const QDateTime create_sent = QDateTime::fromString(
            fields.value(QLatin1String(platform::IN_FLIGHT_CREATE_SENT)).toString(), Qt::ISODateWithMs);
        const std::optional<ConnectionEntry> entry = ident.isEmpty() ? std::nullopt : store.entry(ident);
        // The connection may have been edited since the record was made. A different endpoint
        // means the upload belongs elsewhere, so it is not sought through this connection.
        if ((upload_id.isEmpty() && !create_sent.isValid()) || !entry
            || normalised_endpoint(entry->value(QStringLiteral("endpoint")))
                != normalised_endpoint(fields.value(QStringLiteral("endpoint")).toString()))
            return std::nullopt;
        try {
            const std::unique_ptr<StorageProvider> provider = store.provider(ident);
            auto* writes = dynamic_cast<ObjectWrites*>(provider.get());
            if (!writes)
                return std::nullopt;
            const QString bucket = fields.value(QStringLiteral("bucket")).toString();
            const QString key = fields.value(QStringLiteral("key")).toString();
            const OperationContext context = OperationContext::watching(cancelled);
            // Without an upload id, uploads are matched by when they began. A request sent at
            // 12:00:00 reaches to 12:02:00, but if this callback was built at 12:01:00 the window
            // ends there.
            if (upload_id.isEmpty())
                writes->abort_uploads_begun(bucket, key, create_sent,
                                            std::min(create_sent.addMSecs(UNANSWERED_CREATE_REACH_MS), started),
                                            context);
            else
                writes->abort_upload(bucket, key, upload_id, context);
            return true;
        } catch (const std::exception&) {
            // A disconnected connection also ends here, since provider() throws for it.
            return false;
        }
    };
}

}  // namespace cvn
