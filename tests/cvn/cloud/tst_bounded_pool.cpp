// The pool of a folder copy: bounded, and a failure is reported only after
// every started task has finished, with no task started after it.
#include "cvn/cloud/bounded_pool.h"
#include "support/fixtures/test_main.h"

#include <QSemaphore>

#include <atomic>
#include <stdexcept>
#include <thread>

// Tasks that count and time themselves are handed to run_bounded, and the counters are read once
// it returns. Atomics and a semaphore carry the state between tasks, since these may run on
// different threads. The checks rely on run_bounded returning or throwing only when no task is
// running any more, because the tasks refer to local variables of the test.
class TestBoundedPool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runs_every_task_within_the_bound()
    {
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        std::atomic<int> done{0};
        std::vector<std::function<void()>> tasks(40, [&] {
            const int now = ++running;
            int seen = peak.load();
            // Raises the peak without losing a higher value from another thread. With a peak of 3
            // and now at 5, a thread that stores 6 first makes the exchange fail, which reloads
            // seen as 6 and ends the loop.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            // Keeps each task alive long enough for others to overlap it. Without the pause a task
            // could end before the next began, and the peak might stay at 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            ++done;
        });
        cvn::cloud::run_bounded(tasks, 8);
        QCOMPARE(done.load(), 40);
        QVERIFY2(peak.load() <= 8, qPrintable(QString::number(peak.load())));
        QVERIFY2(peak.load() > 1, "the tasks never ran side by side");
    }

    void one_task_runs_on_the_calling_thread()
    {
        // A default id stands for no thread, so the check also fails if the task was never run.
        std::thread::id ran_on;
        cvn::cloud::run_bounded({[&] { ran_on = std::this_thread::get_id(); }}, 8);
        QVERIFY(ran_on == std::this_thread::get_id());
    }

    void failure_waits_for_started_tasks_and_stops_the_rest()
    {
        QSemaphore slow_started;
        std::atomic<bool> slow_finished{false};
        std::atomic<int> started{0};
        std::vector<std::function<void()>> tasks;
        tasks.push_back([&] {
            ++started;
            slow_started.release();
            // Leaves a wide gap between the second task's failure and the end of this one, so a
            // pool that reported at once would be caught with slow_finished still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            slow_finished = true;
        });
        tasks.push_back([&] {
            ++started;
            slow_started.acquire();  // fail while the first one still runs
            throw std::runtime_error("copy failed");
        });
        for (int i = 0; i < 20; ++i)
            tasks.push_back([&] {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            });

        try {
            // With a bound of 2 the first two tasks fill the pool, so none of the twenty fillers
            // can have started when the second one throws. That makes the count of 2 below exact.
            cvn::cloud::run_bounded(tasks, 2);
            QFAIL("the failure was not reported");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("copy failed"));
        }
        QVERIFY2(slow_finished.load(), "reported before a started copy had finished");
        QCOMPARE(started.load(), 2);
    }
};

CVN_TEST_MAIN(TestBoundedPool)
#include "tst_bounded_pool.moc"
