// The discovery service as the window uses it: one run at a time off the GUI
// thread, its result delivered there, a bounded join at shut-down, and no
// trace of a run whose service is gone.
#include "storage/discovery/discovery_service.h"

#include "support/fakes/blocking_gate.h"
#include "support/fakes/fake_system_metadata.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using cvn::Candidate;
using cvn::DiscoveryService;
using cvn::Location;
using cvn::test::BlockingGate;

namespace {

// A factory of empty fake adapters that counts the runs it serves.
DiscoveryService::MetadataFactory counting_factory(const std::shared_ptr<std::atomic_int>& runs)
{
    // The counter is shared by value with the lambda, so it stays valid for a run that outlives
    // its service. It goes up once per factory call, before the adapter exists.
    return [runs] {
        ++*runs;
        return std::make_shared<cvn::test::FakeSystemMetadata>();
    };
}

cvn::Probe proposing(const QList<Candidate>& candidates)
{
    return [candidates](const cvn::SystemMetadata&) { return candidates; };
}

// The returned probe parks its thread in the gate until release(). Its candidate "/" would add a
// location labelled "late" if a run still counted an answer that came after its deadline.
cvn::Probe blocking_at(const std::shared_ptr<BlockingGate>& gate)
{
    return [gate](const cvn::SystemMetadata&) {
        gate->pass();
        return QList<Candidate>{{"/", "", "/", "late", 50}};
    };
}

// Gives an empty list unless exactly one signal arrived. A missing or doubled result therefore
// looks like an empty one, and tests compare the spy's size as well.
QList<Location> only_result(const QSignalSpy& spy)
{
    return spy.size() == 1 ? spy.at(0).at(0).value<QList<Location>>() : QList<Location>{};
}

}  // namespace

class TestDiscoveryService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_run_ends_within_two_deadlines_whatever_blocks()
    {
        cvn::test::TempTree tree;
        const QString kept = tree.make_folder("kept");
        const QString hung = tree.make_folder("hung");
        auto probe_gate = BlockingGate::create();
        auto folder_gate = BlockingGate::create();
        cvn::DiscoverySteps steps;
        // One gate holds a probe and the other holds the folder test of "hung", so both stages of
        // the run have to be cut off by their deadline.
        steps.probes = {blocking_at(probe_gate),
                        proposing({{kept, "", "kept", "s", 50}, {hung, "", "hung", "s", 50}})};
        steps.folder_test = [folder_gate, hung](const QString& folder) {
            if (folder == hung)
                folder_gate->pass();
            return true;
        };
        auto runs = std::make_shared<std::atomic_int>(0);
        DiscoveryService service(nullptr, counting_factory(runs), steps);
        QSignalSpy completed(&service, &DiscoveryService::completed);

        QElapsedTimer timer;
        timer.start();
        service.start();
        QVERIFY(service.running());
        service.wait();
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < 6500, qPrintable(QString::number(elapsed)));
        // The upper bound shows that the blocked calls did not hold wait(). The lower bound shows
        // that wait() did not return before the run had used its deadlines.
        QVERIFY2(elapsed >= 5800, qPrintable(QString::number(elapsed)));

        // QSignalSpy::wait() only sees signals emitted while it runs, so this also proves that the
        // result was not delivered inside service.wait() but later, by the event loop.
        QVERIFY(completed.wait(2000));
        QCOMPARE(completed.size(), 1);
        // One location is left of three candidates: "/" came from the probe that never answered in
        // time, and "hung" never got through its folder test.
        QCOMPARE(only_result(completed).size(), 1);
        QCOMPARE(only_result(completed).at(0).root(), kept);
        QVERIFY(!service.running());
        probe_gate->release();
        folder_gate->release();
        // Both held threads must be out of their gates before the test ends, one from the probe
        // and one from the folder test.
        QTRY_COMPARE(probe_gate->left() + folder_gate->left(), 2);
    }

    void a_second_start_during_a_run_does_nothing()
    {
        auto gate = BlockingGate::create();
        cvn::DiscoverySteps steps;
        steps.probes = {[gate](const cvn::SystemMetadata&) {
            gate->pass();
            return QList<Candidate>{{"/", "", "/", "drive", 50}};
        }};
        auto runs = std::make_shared<std::atomic_int>(0);
        DiscoveryService service(nullptr, counting_factory(runs), steps);
        QSignalSpy completed(&service, &DiscoveryService::completed);

        service.start();
        // Waiting until the probe is inside the gate makes sure that the second start() falls into
        // a run in progress.
        QTRY_COMPARE(gate->entered(), 1);
        service.start();
        gate->release();
        QVERIFY(completed.wait(5000));
        // Gives a wrongly started second run time to deliver, so the count of one below means
        // something.
        QTest::qWait(100);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(runs->load(), 1);
        QCOMPARE(only_result(completed).at(0).id(), QStringLiteral("local"));

        // A start after the result is a new run, with a fresh adapter.
        service.start();
        // The spy now holds two signals, for which only_result() would return an empty list, so
        // the new run is proved by the factory's count.
        QVERIFY(completed.wait(5000));
        QCOMPARE(runs->load(), 2);
    }

    void a_run_that_fails_delivers_an_empty_list()
    {
        // The factory throws before any probe can run. The exception has to end as one ordinary,
        // empty result, with the service no longer running.
        DiscoveryService service(nullptr, []() -> std::shared_ptr<const cvn::SystemMetadata> {
            throw std::runtime_error("no adapter");
        });
        QSignalSpy completed(&service, &DiscoveryService::completed);
        service.start();
        QVERIFY(completed.wait(2000));
        QCOMPARE(completed.size(), 1);
        QVERIFY(only_result(completed).isEmpty());
        QVERIFY(!service.running());
    }

    void a_service_destroyed_during_a_run_leaves_no_trace()
    {
        auto gate = BlockingGate::create();
        cvn::DiscoverySteps steps;
        steps.probes = {blocking_at(gate), proposing({{"/", "", "/", "drive", 50}})};
        // Two deadlines of 200 ms make 400 ms, so the 600 ms pause below outlasts the run.
        steps.deadline = std::chrono::milliseconds(200);
        auto runs = std::make_shared<std::atomic_int>(0);
        bool emitted = false;
        // Allocated by hand because the service has to die in the middle of its run, while the
        // spying lambda and the gate live on.
        auto* service = new DiscoveryService(nullptr, counting_factory(runs), steps);
        connect(service, &DiscoveryService::completed, this, [&emitted] { emitted = true; });

        service->start();
        QTRY_COMPARE(gate->entered(), 1);
        delete service;
        // The run ends after its deadlines and finds the service gone; then
        // the blocked probe returns into state only its thread still holds.
        QTest::qWait(600);
        gate->release();
        QTRY_COMPARE(gate->left(), 1);
        QTest::qWait(100);
        QCOMPARE(runs->load(), 1);
        QVERIFY(!emitted);
    }
};

CVN_TEST_MAIN(TestDiscoveryService)
#include "tst_discovery_service.moc"
