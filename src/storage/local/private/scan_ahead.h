// Folders of a local search read ahead of its walk on a few threads, so that
// the walk, which alone gives the hits and in its own order, finds most
// folders read already. As the walk comes to a folder it hands over the
// subfolders it will descend into (offer); the threads read them newest
// offer first, next subfolder first: the walk's own order. Coming to a
// folder, the walk takes its reading by the folder's id (take), its hits
// streaming in while a thread still reads it. A folder the walk reaches
// before any thread is read by the walk, and then by no thread; a folder
// read under another path than the walk's (a second way to it) is read
// again by the walk, so every hit keeps the walk's path.
//
// Bounds: the descriptors of at most MAX_OFFERED folders are kept for the
// threads (the oldest offer, the furthest in the walk's order, is given up
// past them) and a thread holds at most two, so the whole stays within
// MAX_OPEN; the readings not yet taken hold at most about MAX_BUFFERED_HITS
// hits, and threads start no new folder while MAX_READ_AHEAD readings wait.
// A reading the walk never takes (its folder moved or was replaced under
// the search) keeps its share until the search ends: the threads then read
// less ahead, never more.
#pragma once

#include "cvn/platform/task_group.h"
#include "storage/local/private/folder_id.h"
#include "storage/local/private/folder_scan.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace cvn {

struct OperationContext;

namespace platform {
class FileDescriptor;
}

class ScanAhead {
public:
    static constexpr int MAX_THREADS = 8;
    static constexpr std::size_t MAX_OFFERED = 8;
    // The offers, one more while an offer is made, and per thread the folder
    // read and the parent it was opened from.
    static constexpr std::size_t MAX_OPEN = MAX_OFFERED + 1 + 2 * std::size_t(MAX_THREADS);
    static constexpr std::size_t MAX_BUFFERED_HITS = 32768;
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

    // The walk's `folder`, open as `fd` (kept by the walk: a duplicate is
    // kept here), will be descended into `subfolders`, in that order.
    void offer(int fd, const SearchFolder& folder, const std::vector<QByteArray>& subfolders);

    // The reading of the folder the walk has opened as `id` at `folder`. On
    // `read`, each hit went to `on_hit` as it came and `subfolders` holds the
    // folder's subfolders in descent order. Waiting for a thread, tests
    // `context`'s cancel every WAIT_SLICE (OperationCancelled). A failure on
    // the thread that read the folder (out of memory) is thrown here.
    Taken take(const FolderId& id, const SearchFolder& folder, const HitCallback& on_hit,
               const OperationContext& context, std::vector<QByteArray>& subfolders);

private:
    static constexpr std::chrono::milliseconds WAIT_SLICE{5};
    // Hits handed over at once; fewer when a folder's reading ends or pauses
    // to ask whether to go on.
    static constexpr std::size_t HITS_PER_HANDOVER = 256;

    struct Reading;
    struct Offer {
        std::shared_ptr<platform::FileDescriptor> folder;
        SearchFolder place;
        std::vector<QByteArray> pending;  // the next at the back
    };

    void run_thread();
    // Opens `name` of `parent` as `folder`, claims it and reads it.
    void read_ahead(FolderScan& scan, std::shared_ptr<platform::FileDescriptor> parent, const QByteArray& name,
                    const SearchFolder& folder);
    // Hands `hits` of `reading` over, waiting for room; false when the
    // reading is to end (stopping, or the walk gave it up).
    bool hand_over(Reading& reading, std::vector<ProviderItem>& hits);
    bool has_room_for(const Reading& reading) const;
    void give_up(Reading& reading);

    const SearchRules& rules_;
    int threads_;
    bool started_ = false;

    std::mutex mutex_;
    std::condition_variable walk_wakes_;     // the walk's reading has hits or ended
    std::condition_variable threads_wake_;   // an offer, room, or the stop
    bool stopping_ = false;
    std::deque<Offer> offers_;  // the newest at the back
    // Every folder claimed, by a thread or the walk; null once the walk took it.
    std::unordered_map<FolderId, std::shared_ptr<Reading>, FolderIdHash> readings_;
    std::shared_ptr<Reading> walk_reading_;  // the one the walk waits for
    std::size_t buffered_hits_ = 0;
    std::size_t untaken_ = 0;

    // Last: destroyed first, so the threads end before what they use.
    platform::TaskGroup group_;
};

}  // namespace cvn
