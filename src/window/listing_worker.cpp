#include "window/listing_worker.h"

#include "cvn/cloud/account_client.h"

#include <QFileInfo>

namespace cvn {

ListingWorker::ListingWorker(const QString& pane, const Location& location, const QString& path,
                             qint64 request_id, bool must_exist, ProviderFactory providers, QObject* parent)
    : QThread(parent),
      pane_(pane),
      location_(location),
      path_(path),
      request_id_(request_id),
      must_exist_(must_exist),
      providers_(std::move(providers))
{
}

void ListingWorker::run()
{
    const bool is_cloud = location_.is_cloud();
    std::unique_ptr<StorageProvider> provider;
    bool ok = false;
    QVariant result;
    try {
        provider = providers_.create(location_);
        if (const std::optional<ListingFailure> refusal = refusal_before_listing(*provider)) {
            result = QVariant::fromValue(*refusal);
        } else {
            result = QVariant::fromValue(provider->list(path_));
            ok = true;
        }
    } catch (const std::exception& error) {
        const auto kind = is_cloud && cloud::is_connection_error(error) ? ListingFailure::Kind::offline
                                                                   : ListingFailure::Kind::message;
        result = QVariant::fromValue(ListingFailure{kind, QString::fromStdString(error.what())});
    } catch (...) {
        result = QVariant::fromValue(ListingFailure{ListingFailure::Kind::message, QStringLiteral("Listing failed")});
    }
    // A cloud provider holds a client with open connections; a local one holds nothing.
    if (is_cloud && provider) {
        try {
            provider->close();
        } catch (...) {
            // The listing's outcome is already decided; a failing close changes nothing for it.
        }
    }
    Q_EMIT completed(pane_, path_, request_id_, ok, result);
}

// A missing subfolder of an existing local root is no refusal: the local
// provider lists it as empty.
std::optional<ListingFailure> ListingWorker::refusal_before_listing(StorageProvider& provider) const
{
    if (location_.is_local() && !QFileInfo(location_.root()).isDir())
        return ListingFailure{ListingFailure::Kind::unavailable,
                              QString::fromLatin1(UNAVAILABLE_MESSAGE).arg(location_.root())};
    if (location_.is_cloud() && must_exist_ && !provider.exists(path_))
        return ListingFailure{ListingFailure::Kind::missing_saved_folder, QString::fromLatin1(MISSING_SAVED_FOLDER_MESSAGE)};
    return std::nullopt;
}

void register_listing_types()
{
    qRegisterMetaType<ProviderItem>();
    qRegisterMetaType<QList<ProviderItem>>();
    qRegisterMetaType<ListingFailure>();
}

}  // namespace cvn
