// The bounded pool on which a cloud job moves the files (or creates the folder
// markers) of one folder, reporting each outcome back to the job's thread.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace cvn {

class TransferFilePool {
public:
    using Task = std::function<void()>;
    // The outcome of one task: none, or its failure's message. Runs on the
    // calling thread; what it throws ends the pool (see run()).
    using Finished = std::function<void(const std::optional<QString>& failure)>;

    // Runs the tasks on min(max_threads, tasks) threads of their own, each
    // taking the next task in order, and calls `finished` on the calling
    // thread for each task in completion order. Once `stop` is set no further
    // task begins; a failure does not stop the others. Failures are caught on
    // their thread and passed as text, so no exception crosses a thread.
    // After `finished` has thrown it is not called again; run() waits for the
    // tasks already begun to end and then rethrows it.
    static void run(const std::vector<Task>& tasks, int max_threads, const std::atomic_bool& stop,
                    const Finished& finished);
};

}  // namespace cvn
