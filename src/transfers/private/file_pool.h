// The files of one folder transferred a few at a time. No provider is shared
// between threads: each running task holds a pair of its own (the source's
// and the target's), built on the owning thread and kept for the next batch
// until the pool goes; a batch of one file runs on the owning thread with
// the action's own pair.
#pragma once

#include "cvn/locations.h"
#include "transfers/private/opened_provider.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cvn {

class ActionProgress;
class ProviderFactory;
class StorageProvider;

class FilePool {
public:
    static constexpr int THREADS = 4;
    using Task = std::function<void(StorageProvider& source, StorageProvider& target)>;

    // `own_source` and `own_target` are the action's providers of the two
    // locations; `progress` gives the cancel that stops a batch.
    FilePool(const ProviderFactory& providers, Location source, Location target, StorageProvider& own_source,
             StorageProvider& own_target, const ActionProgress& progress);
    ~FilePool();
    FilePool(const FilePool&) = delete;
    FilePool& operator=(const FilePool&) = delete;

    // Runs every task, at most THREADS at once, and returns once all ended.
    // The first failure passes as it was thrown, after the running tasks
    // ended; a cancel that kept a task from starting throws ActionCancelled,
    // so a batch returns only when every one of its tasks ran.
    void run_all(const std::vector<Task>& tasks);

private:
    struct Pair {
        Pair(const ProviderFactory& providers, const Location& source, const Location& target);
        OpenedProvider source;
        OpenedProvider target;
    };
    class Lent;

    const ProviderFactory& providers_;
    const Location source_;
    const Location target_;
    StorageProvider& own_source_;
    StorageProvider& own_target_;
    const ActionProgress& progress_;
    std::vector<std::unique_ptr<Pair>> pairs_;
    std::mutex idle_mutex_;
    std::vector<Pair*> idle_;
};

}  // namespace cvn
