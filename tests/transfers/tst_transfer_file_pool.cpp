// The bounded pool of a cloud folder's files: its thread bound, outcomes in
// completion order on the calling thread, failures that do not stop the other
// files, and a stop that begins no further file.
#include "transfers/transfer_file_pool.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using cvn::TransferFilePool;

namespace {

// Each task keeps its own copy of `body` together with its index, so the function object passed in
// may go away before the pool runs. What that body captured by reference must still outlive the
// run.
std::vector<TransferFilePool::Task> tasks_of(int count, const std::function<void(int)>& body)
{
    std::vector<TransferFilePool::Task> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back([i, body] { body(i); });
    return tasks;
}

}  // namespace

class TestTransferFilePool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runs_every_task_within_the_thread_bound()
    {
        std::atomic_int running{0};
        std::atomic_int most{0};
        std::atomic_int done{0};
        const auto tasks = tasks_of(24, [&](int) {
            // The count comes from the increment itself, not from a second read, so it is the one
            // this thread caused. When the exchange fails it reloads `seen`: with `most` at 2 and
            // threads at 3 and 4, if 4 is stored first, the thread with 3 reads 4 and leaves the
            // loop.
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Without the pause one thread could empty the list before a second one starts, and
            // `most` would stay at 1, below the 2 asked for at the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
            ++done;
        });
        const std::atomic_bool stop{false};
        // Neither the set nor the counter below is guarded. That holds because reports come on the
        // calling thread, which the last comparison checks.
        std::set<std::thread::id> reporting_threads;
        int reported = 0;
        TransferFilePool::run(tasks, 4, stop, [&](const std::optional<QString>& failure) {
            QVERIFY(!failure);
            reporting_threads.insert(std::this_thread::get_id());
            ++reported;
        });
        QCOMPARE(done.load(), 24);
        QCOMPARE(reported, 24);
        // Never above the bound, and truly in parallel.
        QVERIFY2(most.load() <= 4 && most.load() >= 2, qPrintable(QString::number(most.load())));
        QCOMPARE(reporting_threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    }

    void a_failure_ends_the_pool_after_every_other_task()
    {
        std::atomic_int done{0};
        const auto tasks = tasks_of(10, [&](int i) {
            // Counted before the throw, so the failing task is included and the total is 10, not
            // 9.
            ++done;
            if (i == 2)
                throw cvn::OperationError(QStringLiteral("Access denied"));
        });
        const std::atomic_bool stop{false};
        int reports = 0;
        try {
            TransferFilePool::run(tasks, 2, stop, [&](const std::optional<QString>& failure) {
                ++reports;
                // Throwing out of the report is how a caller turns a failed file into its own
                // error. The exception may leave run() only once the other tasks are done, as the
                // count of 10 shows.
                if (failure)
                    throw std::runtime_error(failure->toStdString());
            });
            QFAIL("no failure");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Access denied"));
        }
        QCOMPARE(done.load(), 10);
        // How many reports come before the throw depends on the order in which the tasks end, so
        // only the upper limit is sure.
        QVERIFY(reports <= 10);
    }

    void a_stop_begins_no_further_task()
    {
        std::atomic_bool stop{false};
        std::atomic_int begun{0};
        const auto tasks = tasks_of(50, [&](int) {
            ++begun;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        int reports = 0;
        int begun_at_stop = 0;
        TransferFilePool::run(tasks, 4, stop, [&](const std::optional<QString>&) {
            // Equality, not "at least": the later reports must not overwrite the count taken at
            // the stop.
            if (++reports == 3) {
                begun_at_stop = begun.load();
                stop.store(true);
            }
        });
        // Each thread may have taken one more task just as the stop came;
        // every task begun is finished and reported.
        QVERIFY2(begun.load() <= begun_at_stop + 4, qPrintable(QString::number(begun.load())));
        QVERIFY(begun.load() < 50);
        QCOMPARE(reports, begun.load());
    }

    void no_tasks_start_no_thread()
    {
        const std::atomic_bool stop{false};
        bool called = false;
        // A report stands for a task that ended, so an empty list returns without one.
        TransferFilePool::run({}, 4, stop, [&](const std::optional<QString>&) { called = true; });
        QVERIFY(!called);
    }
};

CVN_TEST_MAIN(TestTransferFilePool)
#include "tst_transfer_file_pool.moc"
