// Folders of a local search read ahead of its walk on a few threads, so that
// the walk, which alone gives the hits and in its own order, finds most
// folders read already. Coming to a folder, the walk takes its reading by the
// folder's id (take), its hits streaming in while a thread still reads it;
// a folder no thread has claimed the walk reads itself, so the first hit
// never waits for a thread, and no thread reads it after. A folder read
// under another path than the walk's (a second way to it) is read again by
// the walk, so every hit keeps the walk's path.
//
// What the threads read: the subfolders of every folder read, offered by the
// walk or by the thread that read it, the one the walk will come to first
// taken first. A walk's offer comes before every earlier one (the walk is
// at the first folder not yet walked) and a reading ahead's subfolders come
// right after the folder read, so "first" is known without the walk's
// position: each offer is ranked by its place in that order (`Rank`).
//
// Bounds: at most MAX_OFFERED folders are kept open for their subfolders
// (past them, the one the walk reaches last is given up) and a thread holds
// at most two open, so the whole stays within MAX_OPEN; the readings not
// yet taken hold at most about MAX_BUFFERED_HITS hits, and threads start no
// new folder while MAX_READ_AHEAD readings wait. A reading the walk never
// takes (its folder moved or was replaced under the search) keeps its share
// until the search ends: the threads then read less ahead, never more.
#pragma once

#include "cvn/platform/task_group.h"
#include "storage/local/private/folder_id.h"
#include "storage/local/private/folder_scan.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace cvn {

struct OperationContext;

class ScanAhead {
public:
    static constexpr int MAX_THREADS = 8;
    static constexpr std::size_t MAX_OFFERED = 8;
    // The offers, one more while an offer is made, and per thread the folder
    // read and the parent it was opened from.
    static constexpr std::size_t MAX_OPEN = MAX_OFFERED + 1 + 2 * std::size_t(MAX_THREADS);
    static constexpr std::size_t MAX_BUFFERED_HITS = 2048;
    static constexpr std::size_t MAX_READ_AHEAD = 1024;

    // What take() did with the walk's folder.
    enum class Taken {
        unread,    // no thread read it and none will: the walk reads it
        read,      // its hits were given and its subfolders are known
        declined,  // the receiver of the hits declined one: the search ends
    };

    // Reads with `threads` threads (at most MAX_THREADS; none: take() always
    // gives `unread`), started at the first offer. `rules` must outlive this.
    ScanAhead(const SearchRules& rules, int threads);
    // Stops the threads and waits for them; each stops within
    // FolderScan::ENTRIES_PER_CHECK entries of a large folder.
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // One fewer than this process may run on at once, at most MAX_THREADS:
    // the walk's thread takes the last processor.
    static int threads_for_this_process();

    // The reading of the folder the walk has opened as `id` at `folder`. On
    // `read`, each hit went to `on_hit` as it came and `subfolders` holds the
    // folder's subfolders in descent order. Tests `context`'s cancel every
    // WAIT_SLICE while waiting for a thread and every
    // FolderScan::ENTRIES_PER_CHECK hits given (OperationCancelled). A
    // failure on the thread that read the folder (out of memory) is thrown
    // here.
    Taken take(const FolderId& id, const SearchFolder& folder, const HitCallback& on_hit,
               const OperationContext& context, std::vector<QByteArray>& subfolders);

    // The walk's `folder`, open as `fd` (kept by the walk), just read or
    // taken, will be descended into `subfolders`, in that order. `entries`:
    // those the walk read in it (0 when taken: take() counted them). Nothing
    // is offered again when the thread that read it offered them already,
    // and nothing while the folders lately read are small (LARGE_FOLDER).
    void offer(int fd, const SearchFolder& folder, const std::vector<QByteArray>& subfolders, int entries);

private:
    static constexpr std::chrono::milliseconds WAIT_SLICE{5};
    // Hits handed over at once; fewer when a folder's reading ends or pauses
    // to ask whether to go on.
    static constexpr std::size_t HITS_PER_HANDOVER = 256;
    // Entries of the folders lately read, on average, from which reading
    // ahead pays: below it, handing a folder over costs the walk about as
    // much as reading it (measured on trees of a few entries a folder, as
    // most of a system's are), so the walk reads alone.
    static constexpr double LARGE_FOLDER = 128;
    // The weight of the last folder in that average.
    static constexpr double LATEST_WEIGHT = 1.0 / 8;
    // Ranks keep this many steps; deeper folders of one offer rank alike.
    static constexpr std::size_t RANK_STEPS = 64;

    // A folder's place in the walk's order: the walk's offer it descends
    // from (the newer the smaller), then the index of each subfolder below.
    using Rank = std::vector<std::int64_t>;
    struct Reading;
    struct Offer;

    void run_thread();
    // Opens `name` of the folder open as `parent_fd` (kept open by `parent`)
    // as `folder`, claims it and reads it; offers its subfolders at `rank`.
    void read_ahead(FolderScan& scan, std::shared_ptr<const void> parent, int parent_fd, const QByteArray& name,
                    const SearchFolder& folder, Rank rank);
    // Hands `hits` of `reading` over, waiting for room; false when the
    // reading is to end (stopping, or the walk gave it up).
    bool hand_over(Reading& reading, std::vector<ProviderItem>& hits);
    bool has_room_for(const Reading& reading) const;
    bool may_start_reading() const;
    void give_up(Reading& reading);
    // Keeps `offer` unless MAX_OFFERED ones come before it; under the lock.
    // Whether it was kept.
    bool add_offer(Offer offer);
    void remove_offer(std::vector<Offer>::iterator offer);
    void wake_an_idle_thread();

    const SearchRules& rules_;
    int threads_;
    bool started_ = false;
    std::int64_t walk_offers_ = 0;
    bool walk_folder_offered_ = false;  // by the thread that read the folder last taken
    int walk_folder_entries_ = 0;       // of the folder last taken
    // Of the folders lately read; a search starts reading ahead, and stops
    // once its folders prove small.
    double entries_on_average_ = 2 * LARGE_FOLDER;

    std::mutex mutex_;
    std::condition_variable walk_wakes_;     // the walk's reading has hits or ended
    std::condition_variable idle_wake_;      // threads between folders: an offer, room, or the stop
    std::condition_variable room_wakes_;     // threads handing hits over: room, or the stop
    int idle_threads_ = 0;
    int threads_waiting_for_room_ = 0;
    bool stopping_ = false;
    std::vector<Offer> offers_;
    // Every folder claimed, by a thread or the walk; null once the walk took it.
    std::unordered_map<FolderId, std::shared_ptr<Reading>, FolderIdHash> readings_;
    std::shared_ptr<Reading> walk_reading_;  // the one the walk waits for
    std::size_t buffered_hits_ = 0;
    std::size_t untaken_ = 0;

    // Last: destroyed first, so the threads end before what they use.
    platform::TaskGroup group_;
};

}  // namespace cvn
