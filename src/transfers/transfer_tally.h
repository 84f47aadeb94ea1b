// The files and bytes a transfer has moved of a measured whole. Files of a
// folder move on a pool, so counts arrive from any thread; the reports leave
// one at a time, at most one per interval, besides the first of each whole
// and every one that reaches its total.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>

namespace cvn {

class TransferTally {
public:
    struct Count {
        qint64 files_done = 0;
        qint64 files_total = 0;
        qint64 bytes_done = 0;
        qint64 bytes_total = 0;
    };
    // Runs under the tally's lock, on the thread that made the count.
    using Report = std::function<void(const Count& count)>;

    TransferTally(qint64 interval_ms, Report report);

    // Starts a new whole of `files` and `bytes` (0: not yet known) and
    // reports it at once when its bytes are known.
    void begin(qint64 files, qint64 bytes);
    void add_bytes(qint64 bytes);
    void file_done();
    // What one file's transfer is given as its progress (bytes so far and its
    // size, -1 while unknown): the growth of its count is added, and a whole
    // of one file whose size was unknown takes the size the transfer learnt.
    std::function<void(qint64 done, qint64 total)> file_progress();
    // Whether any report was made since the tally was built.
    bool reported() const;

private:
    void report_locked(bool forced);

    const qint64 interval_ms_;
    const Report report_;
    mutable std::mutex mutex_;
    Count count_;
    std::optional<QElapsedTimer> last_report_;  // none until the first report
    bool reported_ = false;
};

}  // namespace cvn
