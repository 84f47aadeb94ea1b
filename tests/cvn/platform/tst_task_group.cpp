// The task group behind every pool: its bound, the first failure kept with its
// type and rethrown on the waiting thread, and the stops that keep queued tasks
// from starting. Tasks are held at a gate, so nothing depends on timing.
#include "cvn/platform/task_group.h"

#include "support/fixtures/test_main.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using cvn::platform::TaskGroup;

namespace {

constexpr std::chrono::seconds PATIENCE{20};

// Holds every task that passes it until opened, and counts how many are in.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++started_;
        ++inside_;
        most_inside_ = std::max(most_inside_, inside_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --inside_;
        ++finished_;
    }

    void open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Waits until `count` tasks have reached the gate; false after PATIENCE.
    bool reached(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, PATIENCE, [&] { return started_ >= count; });
    }

    int started() const { return locked(started_); }
    int finished() const { return locked(finished_); }
    int most_inside() const { return locked(most_inside_); }

private:
    int locked(const int& value) const
    {
        const std::lock_guard lock(mutex_);
        return value;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
    int inside_ = 0;
    int most_inside_ = 0;
    int finished_ = 0;
};

struct FirstFailure : std::runtime_error {
    FirstFailure()
        : std::runtime_error("first")
    {
    }
};

struct LaterFailure : std::runtime_error {
    LaterFailure()
        : std::runtime_error("later")
    {
    }
};

}  // namespace

class TestTaskGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runs_every_task_but_never_more_than_its_bound()
    {
        constexpr int BOUND = 3;
        constexpr int TASKS = 10;
        Gate gate;
        TaskGroup group(BOUND);
        for (int i = 0; i < TASKS; ++i)
            group.run([&] { gate.pass(); });
        QVERIFY2(gate.reached(BOUND), "the group did not start as many tasks as its bound allows");
        QCOMPARE(gate.started(), BOUND);
        QVERIFY(!group.wait_for(std::chrono::milliseconds(0)));

        gate.open();
        group.wait();
        QCOMPARE(gate.finished(), TASKS);
        QCOMPARE(gate.most_inside(), BOUND);
        QVERIFY(group.wait_for(std::chrono::milliseconds(0)));
    }

    void keeps_the_first_failure_with_its_type()
    {
        Gate gate;
        Gate later_began;
        later_began.open();
        std::atomic_bool later_ended{false};
        TaskGroup group(2);
        group.run([&] {
            gate.pass();
            throw FirstFailure();
        });
        // Fails only once the first failure has stopped the group.
        group.run([&] {
            later_began.pass();
            while (!group.stopped())
                std::this_thread::yield();
            later_ended = true;
            throw LaterFailure();
        });
        int queued_started = 0;
        for (int i = 0; i < 5; ++i)
            group.run([&] { ++queued_started; });

        QVERIFY(gate.reached(1));
        QVERIFY(later_began.reached(1));
        gate.open();
        QVERIFY_THROWS_EXCEPTION(FirstFailure, group.wait());
        QVERIFY2(later_ended.load(), "wait() returned before a running task had ended");
        QCOMPARE(queued_started, 0);
        // Reported once: a second wait has nothing left to rethrow.
        group.wait();
    }

    void a_stop_keeps_queued_tasks_from_starting_data()
    {
        QTest::addColumn<bool>("from_outside");
        QTest::newRow("stop()") << false;
        QTest::newRow("the outside flag") << true;
    }

    void a_stop_keeps_queued_tasks_from_starting()
    {
        QFETCH(bool, from_outside);
        std::atomic_bool outside{false};
        Gate gate;
        TaskGroup group(1, &outside);
        for (int i = 0; i < 6; ++i)
            group.run([&] { gate.pass(); });
        QVERIFY(gate.reached(1));
        if (from_outside)
            outside = true;
        else
            group.stop();
        QVERIFY(group.stopped());
        gate.open();
        group.wait();
        // The running task finished; none of the queued ones began.
        QCOMPARE(gate.started(), 1);
        QCOMPARE(gate.finished(), 1);
    }

    void run_all_runs_every_task_and_rethrows()
    {
        std::atomic_int done{0};
        std::vector<TaskGroup::Task> tasks(8, [&] { ++done; });
        TaskGroup::run_all(tasks, 4);
        QCOMPARE(done.load(), 8);

        tasks.push_back([] { throw FirstFailure(); });
        QVERIFY_THROWS_EXCEPTION(FirstFailure, TaskGroup::run_all(tasks, 1));
    }
};

CVN_TEST_MAIN(TestTaskGroup)
#include "tst_task_group.moc"
