#include "storage/local/private/scan_ahead.h"

#include "cvn/platform/directory_reader.h"
#include "cvn/platform/file_descriptor.h"
#include "storage/operation_context.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <sched.h>
#include <system_error>

namespace cvn {

using platform::DirectoryReader;
using platform::FileDescriptor;

struct ScanAhead::Reading {
    QString relative;                  // the path it is read under
    std::vector<ProviderItem> hits;    // read, not yet given to the walk
    std::vector<QByteArray> subfolders;  // once done
    bool done = false;
    bool given_up = false;  // the walk will not take it
    std::exception_ptr failure;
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
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    threads_wake_.notify_all();
}

int ScanAhead::threads_for_this_process()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(processors - 1, 0, MAX_THREADS);
}

void ScanAhead::offer(int fd, const SearchFolder& folder, const std::vector<QByteArray>& subfolders)
{
    if (threads_ == 0 || subfolders.empty())
        return;
    auto kept = std::make_shared<FileDescriptor>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!kept->valid())
        return;
    {
        const std::lock_guard lock(mutex_);
        offers_.push_back({std::move(kept), folder, {subfolders.rbegin(), subfolders.rend()}});
        if (offers_.size() > MAX_OFFERED)
            offers_.pop_front();
    }
    threads_wake_.notify_all();
    if (started_)
        return;
    started_ = true;
    try {
        for (int thread = 0; thread < threads_; ++thread)
            group_.run([this] { run_thread(); });
    } catch (const std::system_error&) {
        // No thread could start: the walk reads every folder itself, as it
        // does one no thread has claimed.
    }
}

void ScanAhead::run_thread()
{
    FolderScan scan(rules_);
    std::unique_lock lock(mutex_);
    for (;;) {
        threads_wake_.wait(lock, [this] {
            return stopping_
                   || (!offers_.empty() && untaken_ < MAX_READ_AHEAD && buffered_hits_ < MAX_BUFFERED_HITS);
        });
        if (stopping_)
            return;
        Offer& offer = offers_.back();
        std::shared_ptr<FileDescriptor> parent = offer.folder;
        const QByteArray name = std::move(offer.pending.back());
        offer.pending.pop_back();
        const QString shown = QFile::decodeName(name);
        const SearchFolder folder{child_path(offer.place.absolute, shown),
                                  offer.place.relative.isEmpty() ? shown : offer.place.relative + '/' + shown};
        if (offer.pending.empty())
            offers_.pop_back();
        lock.unlock();
        read_ahead(scan, std::move(parent), name, folder);
        lock.lock();
    }
}

void ScanAhead::read_ahead(FolderScan& scan, std::shared_ptr<FileDescriptor> parent, const QByteArray& name,
                           const SearchFolder& folder)
{
    std::shared_ptr<Reading> reading;
    try {
        // As the walk opens it: a link or anything but a folder is passed over.
        DirectoryReader reader(parent->get(), name.constData(), false);
        parent.reset();
        if (reader.error() != 0)
            return;
        const std::optional<FolderId> id = FolderId::of(reader.fd());
        if (!id)
            return;
        {
            const std::lock_guard lock(mutex_);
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
                               reader, folder,
                               [&](ProviderItem&& hit) {
                                   hits.push_back(std::move(hit));
                                   return hits.size() < HITS_PER_HANDOVER || hand_over(*reading, hits);
                               },
                               [&] { return hand_over(*reading, hits); }, subfolders)
                           && hand_over(*reading, hits);
        const std::lock_guard lock(mutex_);
        if (whole)
            reading->subfolders = std::move(subfolders);
        reading->done = true;
    } catch (...) {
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
    if (!hits.empty())
        threads_wake_.wait(lock, [&] { return stopping_ || reading.given_up || has_room_for(reading); });
    if (stopping_ || reading.given_up)
        return false;
    if (hits.empty())
        return true;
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
    reading.given_up = true;
    buffered_hits_ -= reading.hits.size();
    reading.hits.clear();
}

ScanAhead::Taken ScanAhead::take(const FolderId& id, const SearchFolder& folder, const HitCallback& on_hit,
                                 const OperationContext& context, std::vector<QByteArray>& subfolders)
{
    std::unique_lock lock(mutex_);
    auto [entry, fresh] = readings_.try_emplace(id);
    if (fresh)
        return Taken::unread;
    std::shared_ptr<Reading> reading = std::exchange(entry->second, nullptr);
    if (!reading)
        return Taken::unread;
    --untaken_;
    if (reading->relative != folder.relative) {
        give_up(*reading);
        lock.unlock();
        threads_wake_.notify_all();
        return Taken::unread;
    }
    walk_reading_ = reading;
    threads_wake_.notify_all();
    const auto stop_waiting = qScopeGuard([&] {
        if (!lock.owns_lock())
            lock.lock();
        walk_reading_.reset();
    });
    for (;;) {
        if (!walk_wakes_.wait_for(lock, WAIT_SLICE, [&] { return !reading->hits.empty() || reading->done; })) {
            lock.unlock();
            context.throw_if_cancelled();
            lock.lock();
            continue;
        }
        std::vector<ProviderItem> hits;
        hits.swap(reading->hits);
        buffered_hits_ -= hits.size();
        const bool done = reading->done;
        lock.unlock();
        threads_wake_.notify_all();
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
    if (reading->failure)
        std::rethrow_exception(reading->failure);
    subfolders = std::move(reading->subfolders);
    return Taken::read;
}

}  // namespace cvn
