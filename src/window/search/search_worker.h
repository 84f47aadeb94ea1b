// The background search of one pane. On its own thread it builds the
// location's provider and searches by the location's kind: a local location
// whole, its hits streamed in batches as they are found; the built-in cloud
// across every bucket; a named connection by filtering the names of the
// folder the pane shows. Each ends once, through the job's `ended`.
#pragma once

#include "cvn/job.h"
#include "cvn/locations.h"
#include "cvn/pane_id.h"
#include "storage/provider_factory.h"
#include "storage/provider_job.h"
#include "window/panes/listing_worker.h"
#include "window/search/hit_batches.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

namespace cvn {

// A search stops once it has found this many hits and says that the list
// was cut. 100,000 rows is the largest table the window's fill was measured
// at (under 30 ms a slice, a few hundred MiB); more rows than that are no
// use to a reader, who narrows the query instead.
inline constexpr qint64 SEARCH_HIT_CAP = 100'000;
// A local search sends its hits when this many are found, or once this long
// has passed since the last batch; the first hit goes at once.
inline constexpr qsizetype HITS_PER_BATCH = 512;
inline constexpr std::chrono::milliseconds BATCH_INTERVAL{50};

class SearchWorker : public ProviderJob {
    Q_OBJECT

public:
    // Every input is copied; `connection_path` is the folder a named
    // connection's search filters. The provider comes from
    // `providers.create(location)` on the worker's own thread. The search
    // stops at `hit_cap` hits.
    SearchWorker(PaneId pane, const Location& location, const QString& query, qint64 request_id,
                 const QString& connection_path, ProviderFactory providers, QObject* parent = nullptr,
                 qint64 hit_cap = SEARCH_HIT_CAP);

    PaneId pane() const { return pane_; }
    const QString& query() const { return query_; }
    qint64 request_id() const { return request_id_; }
    // The receiver of hits_found calls taken_in() once per batch.
    const std::shared_ptr<HitBatches>& batches() const { return batches_; }

    // After `ended`: whether the search succeeded, and its result: the
    // number of hits for a local search (they came through hits_found), the
    // QList<ProviderItem> of a cloud one, or a ListingFailure.
    bool searched(const JobEnd& end) const { return end.succeeded() && !refusal_; }
    QVariant result(const JobEnd& end) const;
    // Whether the search stopped at its cap.
    bool cut() const { return cut_; }

Q_SIGNALS:
    // A local search's hits in the order found, before `ended`, from the
    // worker's thread; none after a cancel was seen.
    void hits_found(cvn::PaneId pane, qint64 request_id, const QList<cvn::ProviderItem>& hits);

protected:
    void work() override;

private:
    void search_local();
    void search_cloud(const OperationContext& context);
    // Sends the batch held; false when the search was cancelled meanwhile.
    bool send_batch();

    const PaneId pane_;
    const Location location_;
    const QString query_;
    const qint64 request_id_;
    const QString connection_path_;
    const ProviderFactory providers_;
    const qint64 hit_cap_;
    const std::shared_ptr<HitBatches> batches_ = std::make_shared<HitBatches>();

    // What work() leaves for the receiver of `ended`.
    std::optional<ListingFailure> refusal_;
    QList<ProviderItem> items_;
    QList<ProviderItem> batch_;
    qint64 count_ = 0;
    bool cut_ = false;
};

}  // namespace cvn
