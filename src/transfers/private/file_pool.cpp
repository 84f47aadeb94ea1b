/*
 * Runs a batch of file tasks on a few threads, lending each running task a source and target
 * provider that no other task uses meanwhile. Pairs are built before the threads start, wait in an
 * idle list guarded by a mutex, and stay for later batches. The caller blocks until the batch has
 * ended.
 */
#include "transfers/private/file_pool.h"

#include "cvn/platform/task_group.h"
#include "transfers/action_progress.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace cvn {

FilePool::Pair::Pair(const ProviderFactory& providers, const Location& source, const Location& target)
    : source(providers, source)
    , target(providers, target)
{
}

// A pair taken from the idle ones for one task, given back after it.
class FilePool::Lent {
public:
    explicit Lent(FilePool& pool)
        : pool_(pool)
    {
        const std::lock_guard lock(pool_.idle_mutex_);
        // Never empty: no more tasks run at once than there are pairs.
        pair_ = pool_.idle_.back();
        pool_.idle_.pop_back();
    }
    ~Lent()
    {
        const std::lock_guard lock(pool_.idle_mutex_);
        // Cannot need new memory, as the list has already held every pair at once; it also runs
        // when the task threw.
        pool_.idle_.push_back(pair_);
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

    Pair& operator*() const { return *pair_; }

private:
    FilePool& pool_;
    Pair* pair_ = nullptr;
};

FilePool::FilePool(const ProviderFactory& providers, Location source, Location target, StorageProvider& own_source,
                   StorageProvider& own_target, const ActionProgress& progress)
    : providers_(providers)
    , source_(std::move(source))
    , target_(std::move(target))
    , own_source_(own_source)
    , own_target_(own_target)
    , progress_(progress)
{
}

FilePool::~FilePool() = default;

void FilePool::run_all(const std::vector<Task>& tasks)
{
    if (tasks.size() <= 1) {
        for (const Task& task : tasks)
            task(own_source_, own_target_);
        return;
    }
    const std::size_t threads = std::min<std::size_t>(THREADS, tasks.size());
    // Builds only what earlier batches did not: with 3 pairs kept and 4 threads wanted, one is
    // added.
    while (pairs_.size() < threads) {
        pairs_.push_back(std::make_unique<Pair>(providers_, source_, target_));
        idle_.push_back(pairs_.back().get());
    }
    std::atomic<std::size_t> ran{0};
    platform::TaskGroup group(int(threads), &progress_.cancel_flag());
    for (const Task& task : tasks) {
        // The references to the task and the counter stay good because wait() below comes before
        // either goes.
        group.run([this, &task, &ran] {
            const Lent pair(*this);
            task(*(*pair).source, *(*pair).target);
            ran.fetch_add(1);
        });
    }
    group.wait();
    // A task counts only after it returned. If a cancel let 6 of 10 run, returning normally would
    // pass the batch off as complete.
    if (ran.load() != tasks.size())
        throw ActionCancelled();
}

}  // namespace cvn
