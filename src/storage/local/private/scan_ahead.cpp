/*
 * Reads folders on background threads before the walk reaches them and passes their hits to the
 * walk in its own order. The walk calls take() for a folder and then offer() for its subfolders;
 * threads pick the earliest offered subfolder, claim it in readings_ by its id, and offer what
 * they find below it in turn. One mutex guards the offers, the readings and the counters, while
 * three condition variables separate the walk, idle threads and threads blocked on a full buffer.
 * The averages and the walk_folder_ fields are used by the walk's calls alone, outside that lock.
 */
#include "storage/local/private/scan_ahead.h"

#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_descriptor.h"
#include "storage/operation_context.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <sched.h>
#include <system_error>

namespace cvn {

using platform::DirectoryReader;

// Shared by the thread that fills it and the walk that empties it. All but `awaited` is guarded by
// mutex_ once the reading is in readings_.
struct ScanAhead::Reading {
    QString relative;                    // the path it is read under
    std::vector<ProviderItem> hits;      // read, not yet given to the walk
    std::vector<QByteArray> subfolders;  // once done
    bool done = false;
    bool given_up = false;            // the walk will not take it
    bool subfolders_offered = false;  // and still on offer
    int entries = 0;
    std::exception_ptr failure;
    // The walk waits for this reading's next hit: the thread hands each over
    // at once, not a batch at a time.
    std::atomic_bool awaited{false};
};

struct ScanAhead::Offer {
    std::shared_ptr<const void> keeps_open;  // the folder's reader or descriptor
    int fd = -1;
    SearchFolder place;
    std::vector<QByteArray> subfolders;  // in descent order
    std::size_t next = 0;
    Rank rank;                        // of the folder; its subfolders follow it
    std::weak_ptr<Reading> reading;  // when read ahead

    // Whether this offer's next subfolder comes before `other`'s in the walk.
    bool before(const Offer& other) const
    {
        // An offer {-3} whose next subfolder is 1 is compared with {-3, 0}, made by the thread
        // that read its subfolder 0. The first steps agree, then 0 is less than 1, so what lies
        // below subfolder 0 comes first.
        const std::size_t common = std::min(rank.size(), other.rank.size());
        for (std::size_t step = 0; step < common; ++step) {
            if (rank[step] != other.rank[step])
                return rank[step] < other.rank[step];
        }
        const auto next_step = [](const Offer& offer, std::size_t step) {
            return step < offer.rank.size() ? offer.rank[step] : std::int64_t(offer.next);
        };
        return next_step(*this, common) < next_step(other, common)
               || (next_step(*this, common) == next_step(other, common) && rank.size() < other.rank.size());
    }
};

ScanAhead::ScanAhead(const SearchRules& rules, int threads)
    : rules_(rules)
    , threads_(std::clamp(threads, 0, MAX_THREADS))
    , group_(std::max(threads_, 1))
{
}

ScanAhead::~ScanAhead()
{
    {
        // Set under the lock, so that a thread between testing its condition and going to sleep
        // cannot miss the notification.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    idle_wake_.notify_all();
    room_wakes_.notify_all();
}

int ScanAhead::threads_for_this_process()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Four allowed processors give 3 threads and sixteen give 8. One processor, or a failed call,
    // gives none, and the walk reads alone.
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(processors - 1, 0, MAX_THREADS);
}

bool ScanAhead::add_offer(Offer offer)
{
    offers_.push_back(std::move(offer));
    if (offers_.size() <= MAX_OFFERED)
        return true;
    const auto last = std::max_element(offers_.begin(), offers_.end(),
                                       [](const Offer& a, const Offer& b) { return a.before(b); });
    // Must be known before remove_offer() moves the entries about: the new offer is the one at the
    // back.
    const bool kept = last != offers_.end() - 1;
    // The reading may be gone already, hence the weak pointer. If it still waits for the walk,
    // clearing the flag lets the walk offer these subfolders itself.
    if (const std::shared_ptr<Reading> reading = last->reading.lock())
        reading->subfolders_offered = false;
    remove_offer(last);
    return kept;
}

void ScanAhead::remove_offer(std::vector<Offer>::iterator offer)
{
    // The last offer fills the gap, as the order of the vector carries no meaning: threads search
    // it by rank. The test avoids moving an offer onto itself.
    if (offer != offers_.end() - 1)
        *offer = std::move(offers_.back());
    offers_.pop_back();
}

void ScanAhead::wake_an_idle_thread()
{
    // One at a time: a thread that takes a folder wakes the next while more
    // wait, so the walk pays for one wake-up per offer.
    if (idle_threads_ > 0 && may_start_reading())
        idle_wake_.notify_one();
}

void ScanAhead::offer(int fd, const SearchFolder& folder, const std::vector<QByteArray>& subfolders, int entries)
{
    // Both values left by take() are used up here, so they count for one folder only.
    const bool offered_already = std::exchange(walk_folder_offered_, false);
    const double folder_entries = entries + std::exchange(walk_folder_entries_, 0);
    // Updated before any early return, so folders without subfolders count too. From the initial
    // 256, five empty folders bring the average to about 131 and a sixth to about 115, below
    // LARGE_FOLDER.
    entries_on_average_ += (folder_entries - entries_on_average_) * LATEST_WEIGHT;
    if (threads_ == 0 || subfolders.empty() || offered_already || entries_on_average_ < LARGE_FOLDER)
        return;
    // A descriptor of its own, because the walk may close `fd` while threads still open subfolders
    // from it. If none can be had, the folder is just not offered.
    auto kept = std::make_shared<const platform::FileDescriptor>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!kept->valid())
        return;
    {
        const std::lock_guard lock(mutex_);
        // Read before `kept` is moved into the offer, which leaves the pointer null.
        const int kept_fd = kept->get();
        // The walk is at the first folder not walked: what it offers comes
        // before everything offered so far.
        add_offer({std::move(kept), kept_fd, folder, subfolders, 0, Rank{-++walk_offers_}, {}});
        wake_an_idle_thread();
    }
    if (started_)
        return;
    // Stays set even if starting fails, so a shortage of threads is not met again at every offer.
    started_ = true;
    try {
        for (int thread = 0; thread < threads_; ++thread)
            group_.run([this] { run_thread(); });
    } catch (const std::system_error&) {
        // No thread could start: the walk reads every folder itself, as it
        // does one no thread has claimed.
    }
}

// Called with mutex_ held, as both the wait in run_thread() and the wake-ups rely on the three
// values agreeing.
bool ScanAhead::may_start_reading() const
{
    return !offers_.empty() && untaken_ < MAX_READ_AHEAD && buffered_hits_ < MAX_BUFFERED_HITS;
}

void ScanAhead::run_thread()
{
    FolderScan scan(rules_);
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_threads_;
        idle_wake_.wait(lock, [this] { return stopping_ || may_start_reading(); });
        --idle_threads_;
        if (stopping_)
            return;
        const auto first = std::min_element(offers_.begin(), offers_.end(),
                                            [](const Offer& a, const Offer& b) { return a.before(b); });
        // All that is needed is copied while the lock is held: once it is released, other threads
        // may move or remove the offer. The shared pointer keeps parent_fd open meanwhile.
        std::shared_ptr<const void> parent = first->keeps_open;
        const int parent_fd = first->fd;
        const SearchFolder place = first->place;
        const QByteArray name = first->subfolders[first->next];
        Rank rank = first->rank;
        // The third subfolder of an offer ranked {-3} gets {-3, 2}. At RANK_STEPS the rank stops
        // growing, which bounds its size at the price of a coarser order.
        if (rank.size() < RANK_STEPS)
            rank.push_back(std::int64_t(first->next));
        if (++first->next == first->subfolders.size())
            remove_offer(first);
        wake_an_idle_thread();
        lock.unlock();
        const QString shown = QFile::decodeName(name);
        const SearchFolder folder{child_path(place.absolute, shown),
                                  place.relative.isEmpty() ? shown : place.relative + '/' + shown};
        read_ahead(scan, std::move(parent), parent_fd, name, folder, std::move(rank));
        lock.lock();
    }
}

void ScanAhead::read_ahead(FolderScan& scan, std::shared_ptr<const void> parent, int parent_fd,
                           const QByteArray& name, const SearchFolder& folder, Rank rank)
{
    std::shared_ptr<Reading> reading;
    try {
        // As the walk opens it: a link or anything but a folder is passed over.
        auto reader = std::make_shared<DirectoryReader>(parent_fd, name.constData(), false);
        // Drops this thread's hold on the parent before the long read, so the parent can close
        // once no offer or other thread needs it.
        parent.reset();
        if (reader->error() != 0)
            return;
        const std::optional<FolderId> id = FolderId::of(reader->fd());
        if (!id)
            return;
        {
            const std::lock_guard lock(mutex_);
            // Inserting the id is the claim: if the walk or another thread was first, by whatever
            // path, this folder is left to them.
            auto [entry, fresh] = readings_.try_emplace(*id);
            if (!fresh || stopping_)
                return;
            reading = std::make_shared<Reading>();
            reading->relative = folder.relative;
            entry->second = reading;
            ++untaken_;
        }
        std::vector<ProviderItem> hits;
        std::vector<QByteArray> subfolders;
        const bool whole = scan.read(
                               *reader, folder,
                               [&](ProviderItem&& hit) {
                                   hits.push_back(std::move(hit));
                                   // Relaxed order will do, because the flag only hints when to
                                   // hand over; the hits themselves pass under the mutex.
                                   const bool due = hits.size() >= HITS_PER_HANDOVER
                                                    || reading->awaited.load(std::memory_order_relaxed);
                                   return !due || hand_over(*reading, hits);
                               },
                               [&] { return hand_over(*reading, hits); }, subfolders)
                           && hand_over(*reading, hits);
        const std::lock_guard lock(mutex_);
        if (whole && !subfolders.empty() && !reading->given_up) {
            const int reader_fd = reader->fd();
            reading->subfolders_offered =
                add_offer({std::move(reader), reader_fd, folder, subfolders, 0, std::move(rank), reading});
            wake_an_idle_thread();
        }
        if (whole)
            reading->subfolders = std::move(subfolders);
        // Set in the same locked section as `done`, so the walk finds the subfolders and the count
        // complete when it sees the flag.
        reading->entries = scan.entries_read();
        reading->done = true;
    } catch (...) {
        // An exception must not leave the thread. Once a reading is claimed, it is kept for take()
        // to rethrow, and `done` ends the walk's wait.
        if (!reading)
            return;  // nothing claimed: the walk reads the folder itself
        const std::lock_guard lock(mutex_);
        reading->failure = std::current_exception();
        reading->done = true;
    }
    walk_wakes_.notify_one();
}

bool ScanAhead::has_room_for(const Reading& reading) const
{
    // The reading the walk waits for always gets room once the walk has
    // taken what it had: the walk never waits on a thread that waits on it.
    return buffered_hits_ < MAX_BUFFERED_HITS || (walk_reading_.get() == &reading && reading.hits.empty());
}

bool ScanAhead::hand_over(Reading& reading, std::vector<ProviderItem>& hits)
{
    std::unique_lock lock(mutex_);
    if (!hits.empty()) {
        // Counted so that take() can skip the notification when no thread is blocked.
        ++threads_waiting_for_room_;
        room_wakes_.wait(lock, [&] { return stopping_ || reading.given_up || has_room_for(reading); });
        --threads_waiting_for_room_;
    }
    if (stopping_ || reading.given_up)
        return false;
    if (hits.empty())
        return true;
    // Room is tested before adding, so the limit can be passed by one batch: with 2047 hits
    // buffered, 256 more make 2303.
    buffered_hits_ += hits.size();
    std::move(hits.begin(), hits.end(), std::back_inserter(reading.hits));
    hits.clear();
    const bool walk_waits = walk_reading_.get() == &reading;
    lock.unlock();
    if (walk_waits)
        walk_wakes_.notify_one();
    return true;
}

void ScanAhead::give_up(Reading& reading)
{
    // The caller holds mutex_. A thread still reading sees the flag at its next hand-over and ends
    // there.
    reading.given_up = true;
    buffered_hits_ -= reading.hits.size();
    reading.hits.clear();
}

ScanAhead::Taken ScanAhead::take(const FolderId& id, const SearchFolder& folder, const HitCallback& on_hit,
                                 const OperationContext& context, std::vector<QByteArray>& subfolders)
{
    std::unique_lock lock(mutex_);
    // Inserting the id here claims the folder for the walk, so a thread that comes to it later
    // leaves it alone.
    auto [entry, fresh] = readings_.try_emplace(id);
    if (fresh)
        return Taken::unread;
    // Leaves null behind, so a reading is taken once and a second visit gives `unread`.
    std::shared_ptr<Reading> reading = std::exchange(entry->second, nullptr);
    if (!reading)
        return Taken::unread;
    --untaken_;
    const auto room_made = [&] {
        if (threads_waiting_for_room_ > 0)
            room_wakes_.notify_all();
        wake_an_idle_thread();
    };
    if (reading->relative != folder.relative) {
        give_up(*reading);
        room_made();
        return Taken::unread;
    }
    // Set before the wake-up below: a thread blocked on this very reading gets through a full
    // buffer only when has_room_for() sees it here.
    walk_reading_ = reading;
    room_made();
    // The exits below leave with the lock held or released, by return or by exception, yet threads
    // read walk_reading_ under the lock.
    const auto stop_waiting = qScopeGuard([&] {
        if (!lock.owns_lock())
            lock.lock();
        walk_reading_.reset();
    });
    for (;;) {
        reading->awaited = true;
        const bool woken =
            walk_wakes_.wait_for(lock, WAIT_SLICE, [&] { return !reading->hits.empty() || reading->done; });
        // While the walk gives out hits, the thread goes back to full batches.
        reading->awaited = false;
        if (!woken) {
            lock.unlock();
            context.throw_if_cancelled();
            lock.lock();
            continue;
        }
        std::vector<ProviderItem> hits;
        hits.swap(reading->hits);
        buffered_hits_ -= hits.size();
        // Read under the same lock as the swap: if set, the hits just taken are the last ones.
        const bool done = reading->done;
        if (!hits.empty())
            room_made();
        // The receiver runs without the lock, so threads can go on reading and handing over
        // meanwhile.
        lock.unlock();
        // As often as the walk's own reading would ask.
        for (std::size_t given = 0; given < hits.size(); ++given) {
            if (given % FolderScan::ENTRIES_PER_CHECK == 0)
                context.throw_if_cancelled();
            if (!on_hit(hits[given]))
                return Taken::declined;
        }
        lock.lock();
        if (done)
            break;
    }
    // Hits found before the failure have been given by now.
    if (reading->failure)
        std::rethrow_exception(reading->failure);
    subfolders = std::move(reading->subfolders);
    walk_folder_offered_ = reading->subfolders_offered;
    walk_folder_entries_ = reading->entries;
    return Taken::read;
}

}  // namespace cvn
