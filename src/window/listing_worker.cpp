/*
 * Lists one folder inside a Job and answers with a single completed() signal. work() makes the
 * provider, asks whether the listing must be refused, and lists only if not; the outcome waits in
 * members until report_end() packs it into a QVariant. Errors and refusals both arrive as false
 * with a ListingFailure, a listing as true with its items.
 */
#include "window/listing_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/locations.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/local/local_provider.h"

#include <QFileInfo>

namespace cvn {

// The account is captured by value, so the factory does not depend on the caller's reference. Any
// type other than the cloud one gets a local provider.
ListingProviderFactory builtin_listing_providers(const cloud::AccountSettings& account)
{
    return [account](const QString& provider_type, const QString& local_root) -> std::unique_ptr<StorageProvider> {
        if (provider_type == QLatin1String(CLOUD_BACKEND))
            return std::make_unique<CloudBucketsProvider>(account);
        return std::make_unique<LocalProvider>(local_root);
    };
}

ListingWorker::ListingWorker(const QString& pane, const QString& provider_type, const QString& path,
                             qint64 request_id, const QString& local_root, bool must_exist,
                             ListingProviderFactory provider_factory, QObject* parent)
    : Job(QStringLiteral("Listing failed"), parent),
      pane_(pane),
      provider_type_(provider_type),
      path_(path),
      request_id_(request_id),
      local_root_(local_root),
      must_exist_(must_exist),
      provider_factory_(std::move(provider_factory))
{
}

bool ListingWorker::is_cloud() const
{
    return provider_type_ == QLatin1String(CLOUD_BACKEND);
}

void ListingWorker::work()
{
    // Kept in a member so that clean_up() can close it; it stays null if the factory throws, which
    // is why clean_up() tests it.
    provider_ = provider_factory_(provider_type_, local_root_);
    refusal_ = refusal_before_listing(*provider_);
    if (!refusal_)
        items_ = provider_->list(path_);
}

// A cloud provider holds a client with open connections; a local one holds nothing.
void ListingWorker::clean_up()
{
    if (is_cloud() && provider_)
        provider_->close();
}

JobErrorKind ListingWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

void ListingWorker::report_end(const JobEnd& end)
{
    QVariant result;
    if (!end.succeeded()) {
        // Only a connection error of the cloud counts as offline; the same kind from a local
        // listing is passed on as a plain message.
        const bool offline = is_cloud() && end.kind() == JobErrorKind::connection;
        result = QVariant::fromValue(
            ListingFailure{offline ? ListingFailure::Kind::offline : ListingFailure::Kind::message, end.message()});
    } else if (refusal_) {
        result = QVariant::fromValue(*refusal_);
    } else {
        result = QVariant::fromValue(items_);
    }
    // A refusal ends the job normally, so success of the job alone is not enough for true here.
    Q_EMIT completed(pane_, path_, request_id_, end.succeeded() && !refusal_, result);
}

// A missing subfolder of an existing local root is no refusal: the local
// provider lists it as empty.
std::optional<ListingFailure> ListingWorker::refusal_before_listing(StorageProvider& provider) const
{
    if (provider_type_ == QLatin1String(LOCAL_BACKEND) && !QFileInfo(local_root_).isDir())
        return ListingFailure{ListingFailure::Kind::unavailable, QString::fromLatin1(UNAVAILABLE_MESSAGE).arg(local_root_)};
    // The order of the tests matters: exists() is asked of the cloud only when the caller requires
    // the folder, sparing other listings that call.
    if (provider_type_ == QLatin1String(CLOUD_BACKEND) && must_exist_ && !provider.exists(path_))
        return ListingFailure{ListingFailure::Kind::missing_saved_folder, QString::fromLatin1(MISSING_SAVED_FOLDER_MESSAGE)};
    return std::nullopt;
}

// The item list and ListingFailure are the payloads completed() carries in its QVariant;
// ProviderItem is the list's element.
void register_listing_types()
{
    qRegisterMetaType<ProviderItem>();
    qRegisterMetaType<QList<ProviderItem>>();
    qRegisterMetaType<ListingFailure>();
}

}  // namespace cvn
