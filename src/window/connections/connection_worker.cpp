/*
 * Carries one verification from raw settings to a saved entry: validate, sign in if asked, list
 * the root, then save. An exception from any of these steps ends in fail(), which turns it into an
 * outcome unless the job was cancelled. The disconnect generation read at construction is compared
 * again after a cancel and handed to the save, so both can tell whether the connection was
 * disconnected in between.
 */
#include "window/connections/connection_worker.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_providers.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/oauth/authorize.h"
#include "storage/connections/oauth/oauth_transport.h"
#include "storage/connections/safe_error.h"
#include "storage/storage_provider.h"

namespace cvn {

// generation_ reads the member ident_ because the parameter has been moved from by then. This
// relies on ident_ being declared before generation_ in the class.
ConnectionWorker::ConnectionWorker(ConnectionStore& store, ConnectionFields settings, ConnectionSecrets credentials,
                                   std::optional<QString> ident, bool browser, QObject* parent)
    : Job(QStringLiteral("The connection could not be verified."), parent)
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

void ConnectionWorker::work()
{
    try {
        verify_and_save();
    } catch (...) {
        fail(std::current_exception());
    }
}

void ConnectionWorker::fail(const std::exception_ptr& error)
{
    // A cancelled verification proved nothing: the failure is the cancel's
    // own, so the connection keeps the status it had.
    if (is_cancelled()) {
        report_disconnect();
        return;
    }
    const SafeError safe = safe_error(error);
    if (ident_) {
        const auto entry = store_.entry(*ident_);
        // An entry that was removed or disconnected during the check keeps what the store says of
        // it; a late failure must not overwrite the disconnected status.
        if (entry && !entry->disconnected)
            store_.set_status(*ident_, safe.status);
    }
    result_.emplace(false, ConnectionOutcome{{}, safe.message, safe.status});
}

void ConnectionWorker::report_disconnect()
{
    if (disconnected_meanwhile())
        result_.emplace(false, ConnectionOutcome{{},
                                                 QStringLiteral("This connection was disconnected during "
                                                                "verification. Reconnect to try again."),
                                                 QString::fromLatin1(STATUS_DISCONNECTED)});
}

void ConnectionWorker::verify_and_save()
{
    const ConnectionFields settings = ConnectionStore::validate(settings_, credentials_);
    const OperationContext context = OperationContext::watching(cancel_flag());
    ConnectionSecrets credentials = credentials_;
    if (browser_) {
        const auto transport = oauth_transport(store_.client_options());
        credentials = authorize(settings, credentials_, context, store_.client_options().oauth, *transport);
    }
    provider_ = make_provider(settings, credentials, nullptr, {}, store_.client_options());
    provider_->list({}, context);
    // Last look at the cancel flag before the save. Without a disconnect, result_ stays empty
    // here.
    if (is_cancelled()) {
        report_disconnect();
        return;
    }
    // A new connection has no generation to compare, so none is passed.
    const std::optional<int> generation = ident_ ? std::optional(generation_) : std::nullopt;
    const ConnectionEntry entry = store_.save(settings, credentials, ident_, generation);
    result_.emplace(true, ConnectionOutcome{entry, {}, {}});
}

void ConnectionWorker::clean_up()
{
    // Null when validation or the sign-in failed before a provider was made.
    if (provider_)
        provider_->close();
}

}  // namespace cvn
