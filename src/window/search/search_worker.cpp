/*
 * Runs one search on its own thread and keeps what the receiver of its end will ask for. work()
 * opens the provider and takes one of two paths: search_local() hands its hits over through
 * send_batch() and keeps only their count, while search_cloud() gathers them in items_. result()
 * then picks the failure, the refusal, the count or the list.
 */
#include "window/search/search_worker.h"

#include "cvn/location_ids.h"
#include "cvn/provider_paths.h"
#include "storage/name_matcher.h"

#include <QElapsedTimer>

namespace cvn {

SearchWorker::SearchWorker(PaneId pane, const Location& location, const QString& query, qint64 request_id,
                           const QString& connection_path, ProviderFactory providers, QObject* parent,
                           qint64 hit_cap)
    : ProviderJob(QStringLiteral("Search failed"), parent),
      pane_(pane),
      location_(location),
      query_(query),
      request_id_(request_id),
      connection_path_(connection_path),
      providers_(std::move(providers)),
      hit_cap_(hit_cap)
{
}

void SearchWorker::work()
{
    const OperationContext context = OperationContext::watching(cancel_flag());
    // A refusal does not make the job fail: it is kept here, and searched() and result() test it
    // after the job's own success.
    refusal_ = connection_refusal(location_, *this, [&] {
        open_provider(providers_, location_);
        if (location_.is_local())
            search_local();
        else
            search_cloud(context);
    });
}

// The walk polls the context before each folder and every few thousand
// entries, so a batch held there goes out on time even while no hit comes.
void SearchWorker::search_local()
{
    QElapsedTimer since_sent;
    bool sent_any = false;
    const auto send_if_due = [&] {
        if (batch_.isEmpty())
            return;
        // sent_any is tested first because the clock has not been started before the first batch.
        // After that, 30 hits held at 20 ms wait, and go at 50 ms or with the 512th hit.
        if (sent_any && batch_.size() < HITS_PER_BATCH && since_sent.elapsed() < BATCH_INTERVAL.count())
            return;
        if (send_batch()) {
            sent_any = true;
            since_sent.start();
        }
    };
    OperationContext context = OperationContext::watching(cancel_flag());
    // The send comes before the flag is read, so a cancel that arrives while the send waits for
    // room is seen in the same poll.
    context.cancelled = [&] {
        send_if_due();
        return is_cancelled();
    };
    provider().iter_search(query_, [&](const ProviderItem& hit) {
        batch_.append(hit);
        // The hit that reaches the cap is kept: with a cap of 3 the third is appended and the walk
        // ends, leaving the rest of the batch to the last send below.
        if (++count_ >= hit_cap_) {
            cut_ = true;
            return false;
        }
        send_if_due();
        return !is_cancelled();
    }, context);
    // Hits found before the cancel stay unsent: nobody waits for them.
    context.throw_if_cancelled();
    // A cancel during this last wait must end the job as cancelled, not as a success that lacks
    // its last hits.
    if (!send_batch())
        throw OperationCancelled();
}

bool SearchWorker::send_batch()
{
    if (batch_.isEmpty())
        return !is_cancelled();
    // Room is counted before the signal goes out, and the receiver's taken_in() gives it back. On
    // false the batch stays unsent.
    if (!batches_->wait_for_room(cancel_flag()))
        return false;
    Q_EMIT hits_found(pane_, request_id_, batch_);
    batch_.clear();
    return true;
}

void SearchWorker::search_cloud(const OperationContext& context)
{
    if (is_connection_location_id(location_.id())) {
        // A connection offers no recursive search: its folder's names are
        // filtered, patterns taken as plain text.
        const NameMatcher matcher(query_, NameMatcher::Patterns::literal);
        const QString folder = trimmed_provider_path(connection_path_);
        for (ProviderItem& item : provider().list(connection_path_, context)) {
            if (!matcher.matches(item.name))
                continue;
            item.location = folder.isEmpty() ? QStringLiteral("/") : folder;
            items_.append(std::move(item));
        }
    } else {
        items_ = provider().search(query_, context);
    }
    // The cap is applied only once the whole list is there: 100,001 items become 100,000 and count
    // as cut.
    if (items_.size() > hit_cap_) {
        items_.resize(hit_cap_);
        cut_ = true;
    }
}

QVariant SearchWorker::result(const JobEnd& end) const
{
    if (!end.succeeded())
        return QVariant::fromValue(listing_failure(end, location_, is_cancelled()));
    if (refusal_)
        return QVariant::fromValue(*refusal_);
    // PaneSearch::done() tells the two kinds of search apart by the type held here, a number or a
    // list.
    if (location_.is_local())
        return QVariant::fromValue(count_);
    return QVariant::fromValue(items_);
}

}  // namespace cvn
