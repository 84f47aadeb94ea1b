#include "window/connections/connection_worker.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_providers.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/safe_error.h"
#include "storage/storage_provider.h"

#include <memory>

namespace cvn {
namespace {

ConnectionOutcome failure(const SafeError& error)
{
    return {{}, error.message, error.status};
}

}  // namespace

ConnectionWorker::ConnectionWorker(ConnectionStore& store, ConnectionFields settings, ConnectionSecrets credentials,
                                   std::optional<QString> ident, bool browser, QObject* parent)
    : QThread(parent)
    , store_(store)
    , settings_(std::move(settings))
    , credentials_(std::move(credentials))
    , ident_(std::move(ident))
    , browser_(browser)
    , generation_(ident_ ? store.generation(*ident_) : 0)
{
}

ConnectionWorker::~ConnectionWorker() = default;

bool ConnectionWorker::disconnected_meanwhile() const
{
    return ident_ && store_.generation(*ident_) != generation_;
}

void ConnectionWorker::run()
{
    try {
        verify_and_save();
    } catch (...) {
        const SafeError error = safe_error(std::current_exception());
        if (ident_) {
            const auto entry = store_.entry(*ident_);
            if (entry && !entry->disconnected)
                store_.set_status(*ident_, error.status);
        }
        if (!cancelled_)
            Q_EMIT completed(false, failure(error));
        else
            report_disconnect();
    }
}

void ConnectionWorker::report_disconnect()
{
    if (disconnected_meanwhile())
        Q_EMIT completed(false, {{},
                                 QStringLiteral("This connection was disconnected during verification. Reconnect "
                                                "to try again."),
                                 QString::fromLatin1(STATUS_DISCONNECTED)});
}

void ConnectionWorker::verify_and_save()
{
    const ConnectionFields settings = ConnectionStore::validate(settings_, credentials_);
    // The browser sign-in of the OAuth drives comes with their providers; until
    // then make_provider refuses those kinds.
    const std::unique_ptr<StorageProvider> provider =
        make_provider(settings, credentials_, nullptr, {}, store_.client_options());
    struct Closing {
        StorageProvider& provider;
        ~Closing() { provider.close(); }
    } closing{*provider};
    provider->list({}, OperationContext::watching(cancelled_));
    if (cancelled_) {
        report_disconnect();
        return;
    }
    const std::optional<int> generation = ident_ ? std::optional(generation_) : std::nullopt;
    const ConnectionEntry entry = store_.save(settings, credentials_, ident_, generation);
    Q_EMIT completed(true, {entry, {}, {}});
}

}  // namespace cvn
