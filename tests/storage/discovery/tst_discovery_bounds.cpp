// Discovery under probes and folder tests that block, as on a hung network
// mount: each stage ends at its deadline with what answered, and a late
// thread neither holds the result back nor touches freed memory.
#include "storage/discovery/location_discovery.h"

#include "storage/discovery/bounded_folder_check.h"
#include "storage/discovery/bounded_map.h"
#include "storage/discovery/linux_metadata.h"
#include "support/fakes/blocking_gate.h"
#include "support/fakes/fake_system_metadata.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <mutex>
#include <pthread.h>

using cvn::Candidate;
using cvn::Location;
using cvn::test::BlockingGate;

namespace {

// Runs location discovery, the single folder check and the parallel map with callbacks that wait
// at a gate, and checks both what comes back and how long it took. While a callback is held, the
// call under test has to return without it; the test then releases the gate and waits until the
// held thread has left. Callbacks can outlive the call that started them, so they own gates,
// counters and other shared state through shared pointers, not references to locals. CountingTest
// packs such a callback together with a count of tests for each folder.
QString current_thread_name()
{
    // Linux limits a thread name to 15 characters and a terminating null, so 16 bytes hold any
    // name. The name expected further down is exactly 15 characters long.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QString::fromUtf8(name);
}

// Keeps the order of the locations, so comparing the result checks order as well as content.
QStringList roots_of(const QList<Location>& locations)
{
    QStringList roots;
    for (const Location& location : locations)
        roots.append(location.root());
    return roots;
}

// Builds one mountinfo record in which only the mount point and the type vary. The point goes in
// unescaped, so it must hold no spaces, which separate the fields.
QByteArray mount_line(const QString& point, const QByteArray& type)
{
    return "40 1 0:50 / " + QFile::encodeName(point) + " rw - " + type + " server:/export rw\n";
}

// Counts the tests of each folder and holds those of `blocked` at the gate.
struct CountingTest {
    // Shared ownership lets a held folder test go on using the gate, mutex and counts after this
    // object has gone out of scope with its test.
    std::shared_ptr<BlockingGate> gate = BlockingGate::create();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QHash<QString, int>> counts = std::make_shared<QHash<QString, int>>();

    // The returned function copies the three pointers and not this object. It counts before it
    // waits, so a held test already shows in count(), and it answers true for every folder, the
    // blocked one only after the release.
    cvn::FolderTest test(const QString& blocked) const
    {
        return [gate = gate, mutex = mutex, counts = counts, blocked](const QString& folder) {
            {
                // The lock ends with the inner block, before the gate. Held across the wait, it
                // would stall count() and the tests of all other folders.
                const std::lock_guard lock(*mutex);
                ++(*counts)[folder];
            }
            if (folder == blocked)
                gate->pass();
            return true;
        };
    }
    // A folder that was never tested gives 0, and looking it up adds no entry.
    int count(const QString& folder) const
    {
        const std::lock_guard lock(*mutex);
        return counts->value(folder);
    }
};

}  // namespace

class TestDiscoveryBounds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three probes run: one blocks, one answers, one throws. Only the answer of the second may
    // appear, so neither the hang nor the exception costs the others their result. The deadline is
    // left at its default, which the time bounds place near three seconds.
    void a_blocked_probe_costs_one_deadline_and_nothing_else()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("OneDrive");
        auto gate = BlockingGate::create();
        auto thread_name = std::make_shared<QString>();
        cvn::DiscoverySteps steps;
        steps.probes = {
            [gate, thread_name](const cvn::SystemMetadata&) {
                *thread_name = current_thread_name();
                gate->pass();
                // This candidate is returned only after the release, when detect_locations is
                // already back; its root "/" must therefore be absent from the result.
                return QList<Candidate>{{"/", "", "/", "late", 50}};
            },
            [folder](const cvn::SystemMetadata&) {
                return QList<Candidate>{{folder, "OneDrive", "OneDrive", "on time", 10}};
            },
            [](const cvn::SystemMetadata&) -> QList<Candidate> { throw std::runtime_error("unreadable"); },
        };
        QElapsedTimer timer;
        timer.start();
        const QList<Location> found = cvn::detect_locations(std::make_shared<cvn::test::FakeSystemMetadata>(), steps);
        const qint64 elapsed = timer.elapsed();

        QCOMPARE(roots_of(found), QStringList{folder});
        QVERIFY2(elapsed < 3500, qPrintable(QString::number(elapsed)));
        // The lower bound shows that the call did wait for the blocked probe, the upper one that
        // it waited for a single deadline and not one per stage.
        QVERIFY2(elapsed >= 2900, qPrintable(QString::number(elapsed)));
        // The probe stores its thread name before it enters the gate, so once one entry is counted
        // the name read next has been written.
        QCOMPARE(gate->entered(), 1);
        QCOMPARE(*thread_name, QStringLiteral("cvn-location-pr"));
        gate->release();
        QTRY_COMPARE(gate->left(), 1);
    }

    // The drives come from the mount table without touching any mount; each
    // mount is then tested on its own, so a hung one drops only itself.
    void a_hung_mount_drops_only_itself()
    {
        cvn::test::TempTree tree;
        const QString usb = tree.make_folder("media/USB");
        const QString nas = tree.make_folder("mnt/nas");
        // The hung mount is listed between the two good ones, so the expected result also shows
        // that the entries around it keep their order.
        const QString table = tree.make_file("mountinfo", mount_line("/", "ext4") + mount_line(nas, "nfs4")
                                                              + mount_line(usb, "vfat"));
        const CountingTest counting;
        cvn::DiscoverySteps steps;
        // The folder for nas really exists; it is the held test alone that keeps it out of the
        // result.
        steps.folder_test = counting.test(nas);
        QElapsedTimer timer;
        timer.start();
        const QList<Location> found =
            cvn::detect_locations(std::make_shared<cvn::LinuxMetadata>(cvn::Environment(), table), steps);
        const qint64 elapsed = timer.elapsed();

        QCOMPARE(roots_of(found), (QStringList{"/", usb}));
        QCOMPARE(found[0].id(), QStringLiteral("local"));
        QVERIFY2(elapsed < 3500, qPrintable(QString::number(elapsed)));
        QCOMPARE(counting.count(nas), 1);
        counting.gate->release();
        QTRY_COMPARE(counting.gate->left(), 1);
    }

    // Both runs get the same steps while the test of nas is held. The counts tell the runs apart:
    // usb reaches 2, nas stays at 1, so a hung mount does not tie up one more thread with each
    // run.
    void a_folder_whose_test_still_blocks_is_not_tested_again()
    {
        cvn::test::TempTree tree;
        const QString usb = tree.make_folder("media/USB");
        const QString nas = tree.make_folder("mnt/nas");
        auto metadata = std::make_shared<cvn::test::FakeSystemMetadata>();
        metadata->drive_roots = {usb, nas};
        const CountingTest counting;
        cvn::DiscoverySteps steps;
        steps.folder_test = counting.test(nas);
        // The first run waits out the held test, so a short deadline keeps this test quick.
        steps.deadline = std::chrono::milliseconds(300);

        QCOMPARE(roots_of(cvn::detect_locations(metadata, steps)), QStringList{usb});
        QCOMPARE(roots_of(cvn::detect_locations(metadata, steps)), QStringList{usb});
        QCOMPARE(counting.count(usb), 2);
        QCOMPARE(counting.count(nas), 1);

        // Once the mount answers, the next run tests it again.
        counting.gate->release();
        QTRY_COMPARE(counting.gate->left(), 1);
        // The count of threads that left only shows that the gate was passed, not that the folder
        // test has returned and been recorded, hence a fixed wait.
        QTest::qWait(200);  // the released thread records that its test ended
        QCOMPARE(roots_of(cvn::detect_locations(metadata, steps)), (QStringList{usb, nas}));
        QCOMPARE(counting.count(nas), 2);
    }

    // The window's check of one folder: a blocked test answers "no folder"
    // at the deadline, and at once while that test still blocks.
    void a_single_folder_check_ends_at_its_deadline()
    {
        cvn::test::TempTree tree;
        const QString nas = tree.make_folder("mnt/nas");
        const QString home = tree.make_folder("home");
        const CountingTest counting;
        const std::chrono::milliseconds deadline(400);
        // One check object serves all the calls on nas, since it has to know that an earlier test
        // of that folder still blocks.
        const cvn::BoundedFolderCheck check(counting.test(nas), deadline);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!check(nas));
        // restart() returns the time so far and starts again from zero, so the next bound measures
        // the second check alone.
        const qint64 first = timer.restart();
        QVERIFY2(first >= deadline.count() - 50 && first < 1000, qPrintable(QString::number(first)));
        QVERIFY(!check(nas));
        // 200 ms is half the deadline, so the second check cannot have waited for it; the count of
        // 1 below confirms that no new test began.
        QVERIFY2(timer.elapsed() < 200, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(counting.count(nas), 1);
        // A different folder still gets its answer from the same check while nas is held.
        QVERIFY(check(home));

        counting.gate->release();
        QTRY_COMPARE(counting.gate->left(), 1);
        // Retried because the check may still regard nas as blocked for a moment after the gate
        // was passed.
        QTRY_VERIFY(check(nas));
        QVERIFY(!cvn::BoundedFolderCheck()(tree.path("missing")));
    }

    // Five workers give each of the five items its own thread. Items 0, 1 and 2 sleep 0, 100 and
    // 200 ms and yield 0, 10 and 20; -1 yields nothing, and 3 is held past the deadline. Results
    // in input order would read 0, 20, 10, so the expected list proves the order of answering.
    void the_map_returns_what_answered_in_time_in_the_order_it_answered()
    {
        auto gate = BlockingGate::create();
        const QList<int> items{3, 0, 2, -1, 1};
        QElapsedTimer timer;
        timer.start();
        const QList<int> results = cvn::bounded_parallel_map<int, int>(
            items, 5, std::chrono::milliseconds(1000), [gate](const int& item) -> std::optional<int> {
                if (item < 0)
                    return std::nullopt;
                if (item == 3) {
                    gate->pass();
                    return item;
                }
                QThread::msleep(100 * item);
                return item * 10;
            });
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(results, (QList<int>{0, 10, 20}));
        // Item 3 never answers in time, so the call lasts until its 1000 ms deadline although the
        // other items are done after about 200 ms.
        QVERIFY2(elapsed >= 950 && elapsed < 1500, qPrintable(QString::number(elapsed)));
        gate->release();
        QTRY_COMPARE(gate->left(), 1);
    }

    // Twenty items of 10 ms on three workers need about 70 ms, far below the deadline, so all of
    // them must answer.
    void the_map_runs_no_more_threads_than_workers()
    {
        auto running = std::make_shared<std::atomic_int>(0);
        auto most = std::make_shared<std::atomic_int>(0);
        // Parentheses make a list of twenty elements; braces would make a list holding the single
        // number 20.
        QList<int> items(20);
        const QList<int> results = cvn::bounded_parallel_map<int, int>(
            items, 3, std::chrono::milliseconds(5000), [running, most](const int&) -> std::optional<int> {
                const int now = ++*running;
                int seen = most->load();
                // Raises the maximum to this thread's count unless it is already as high. A failed
                // exchange reloads seen, so the loop also ends when another thread has stored a
                // larger value.
                while (now > seen && !most->compare_exchange_weak(seen, now)) {
                }
                // The pause makes items overlap; without it one worker could finish its item
                // before the next began, and the peak might stay below 3.
                QThread::msleep(10);
                --*running;
                return 1;
            });
        QCOMPARE(results.size(), 20);
        // An exact match checks both sides: never more than three at once, and three really
        // running together.
        QCOMPARE(most->load(), 3);
    }
};

CVN_TEST_MAIN(TestDiscoveryBounds)
#include "tst_discovery_bounds.moc"
