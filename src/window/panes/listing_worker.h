// The background listing of one pane folder: builds its provider on its own
// thread, checks that the folder may be listed, lists it, and reports once.
#pragma once

#include "cvn/job.h"
#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "storage/listing_sink.h"
#include "storage/provider_factory.h"
#include "storage/provider_job.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace cvn {

// Why a listing failed. A plain message (`message` kind) is any failure that
// none of the other kinds names.
struct ListingFailure {
    enum class Kind {
        message,
        // A local location's root folder does not exist.
        unavailable,
        // A saved built-in-cloud folder no longer exists.
        missing_saved_folder,
        // The built-in cloud could not be reached (a transport failure).
        offline,
        // Any failure on a named connection, its provider's construction
        // included: `message` and `status` come from safe_error.
        connection_error,
        // The listing was cancelled: nobody waits for it any more.
        cancelled,
    };

    Kind kind = Kind::message;
    QString message;
    // The connection's status word; connection_error only.
    QString status;

    bool is(Kind other) const { return kind == other; }
};

// How a listing or search on `location` that ended without success failed:
// cancelled when `cancelled`, offline for a transport failure of a cloud,
// else the end's message.
ListingFailure listing_failure(const JobEnd& end, const Location& location, bool cancelled);

// Runs `call`. On a named connection any failure but a cancel (`job`'s)
// becomes the refusal returned, in safe_error's words; elsewhere failures
// pass. None when `call` returned.
std::optional<ListingFailure> connection_refusal(const Location& location, const Job& job,
                                                 const std::function<void()>& call);

class ListingWorker : public ProviderJob, private ListingSink {
    Q_OBJECT

public:
    static constexpr char UNAVAILABLE_MESSAGE[] = "Location is unavailable: %1";
    static constexpr char MISSING_SAVED_FOLDER_MESSAGE[] =
        "Saved Halvorn folder is unavailable or was moved. Its saved entry remains available in Settings.";

    // Every input is copied; `must_exist` asks a cloud listing to fail with
    // `missing_saved_folder` when `path` does not exist. The listing's
    // provider comes from `providers.create(location)` on the worker's own
    // thread; a failure there fails the listing. cancel() ends a request in
    // flight at once, even one the server never answers.
    ListingWorker(PaneId pane, const Location& location, const QString& path, qint64 request_id,
                  bool must_exist, ProviderFactory providers, QObject* parent = nullptr);

    PaneId pane() const { return pane_; }
    const QString& path() const { return path_; }
    qint64 request_id() const { return request_id_; }

    // After `ended`, which comes after every rows_arrived and times_arrived:
    // whether the folder was listed, and what came of it. On success the
    // result holds the QList<ProviderItem> in the provider's order, every
    // time included (the rows already found among them); else a ListingFailure.
    bool listed(const JobEnd& end) const { return end.succeeded() && !refusal_; }
    QVariant result(const JobEnd& end) const;

Q_SIGNALS:
    // A provider that reads the folder in pages (the built-in cloud) reports
    // each page's rows as it reads them, in no particular order, and then the
    // times it learns of them later; both come before `ended`, from the
    // worker's thread. Other providers send neither.
    void rows_arrived(cvn::PaneId pane, const QString& path, qint64 request_id, const QList<cvn::ProviderItem>& rows);
    void times_arrived(cvn::PaneId pane, const QString& path, qint64 request_id, const QList<cvn::RowTimes>& times);

protected:
    void work() override;
    // What work() does; on a named connection its failures become a refusal.
    void list_folder(const OperationContext& context);

private:
    void rows_found(const QList<ProviderItem>& rows) override;
    void times_found(const QList<RowTimes>& times) override;
    std::optional<ListingFailure> refusal_before_listing(StorageProvider& provider,
                                                         const OperationContext& context) const;

    const PaneId pane_;
    const Location location_;
    const QString path_;
    const qint64 request_id_;
    const bool must_exist_;
    const ProviderFactory providers_;

    // What work() leaves for the receiver of `ended`.
    std::optional<ListingFailure> refusal_;
    QList<ProviderItem> items_;
};

// Registers the types that the listing's signals and results carry across
// threads; call once before the first listing starts.
void register_listing_types();

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::ListingFailure)
