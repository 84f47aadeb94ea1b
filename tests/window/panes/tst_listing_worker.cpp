// One listing on its own thread: what it reports for each outcome, that it
// reports exactly once, and that a cloud provider is closed in every case.
#include "cvn/errors.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/panes/listing_worker.h"

#include <QSignalSpy>

#include <atomic>
#include <memory>

namespace {

// A cloud provider that answers from a script and counts its closes.
class ScriptedProvider final : public cvn::StorageProvider {
public:
    // The counter is shared with the test because the provider is handed out as a unique_ptr and
    // can be gone by the time the count is read; the atomic lets the listing thread raise it.
    ScriptedProvider(bool exists, bool list_fails, std::shared_ptr<std::atomic<int>> closes)
        : exists_(exists), list_fails_(list_fails), closes_(std::move(closes))
    {
    }

    // Claims each operation it is asked about, so no outcome here depends on a capability the
    // provider lacks.
    bool offers(cvn::ProviderOperation) const override { return true; }

protected:
    // Counts instead of setting a flag, so a second close would show up as 2 where the test
    // expects exactly 1.
    void do_close() override { ++*closes_; }
    bool do_exists(const QString&, const cvn::OperationContext&) override { return exists_; }
    QList<cvn::ProviderItem> do_list(const QString& folder, const cvn::OperationContext&) override
    {
        // Throwing is how the script refuses a listing; the text has to come back unchanged as the
        // failure's message in the "service refuses" row.
        if (list_fails_)
            throw cvn::OperationError(QStringLiteral("Access Denied"));
        cvn::ProviderItem item;
        item.name = QStringLiteral("inside");
        item.path = folder + QStringLiteral("/inside");
        return {item};
    }

private:
    bool exists_;
    bool list_fails_;
    std::shared_ptr<std::atomic<int>> closes_;
};

cvn::Location local_location(const QString& root)
{
    return cvn::Location("local", "Local Drive", cvn::LOCAL_BACKEND, root);
}

const cvn::Location CLOUD_LOCATION("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, cvn::cloud::DEFAULT_USERNAME);

// Every listing's provider comes from `builder`.
cvn::ProviderFactory scripted_factory(cvn::ProviderFactory::Builder builder)
{
    return cvn::ProviderFactory({}, {}, std::move(builder));
}

// The defaults stand for a worker that did not end in time or reported nothing: signals stays 0,
// so a check for exactly one signal fails on it.
struct Outcome {
    bool ok = false;
    QVariant result;
    int signals = 0;
};

// The spy records on the worker's thread; wait() orders that before the reads here.
Outcome run(cvn::ListingWorker& worker)
{
    // The spy has to be connected before start(), or a quick listing could end before anyone is
    // counting.
    QSignalSpy ended(&worker, &cvn::ListingWorker::ended);
    worker.start();
    // The order of the two tests matters: the spy is read only after wait() has succeeded, never
    // while the thread may still be adding to it.
    if (!worker.wait(10000) || ended.isEmpty())
        return {};
    // The worker itself splits the end value into success and result. The size is passed on as
    // well, so a repeated report is seen even though only the first one is decoded.
    const auto end = ended.first().at(0).value<cvn::JobEnd>();
    return {worker.listed(end), worker.result(end), int(ended.size())};
}

}  // namespace

class TestListingWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the cases. The spy stores signal arguments as QVariant and run() reads a
    // JobEnd back out of one, which needs the types known to Qt's meta-type system.
    void initTestCase() { cvn::register_listing_types(); }

    void local_outcomes()
    {
        cvn::test::TempTree tree;
        tree.make_file("a/b.txt");
        const cvn::ProviderFactory local({});

        cvn::ListingWorker listed(cvn::PaneId::Left, local_location(tree.path()), "a", 7, false, local);
        const Outcome found = run(listed);
        QCOMPARE(found.signals, 1);
        QVERIFY(found.ok);
        const auto items = found.result.value<QList<cvn::ProviderItem>>();
        QCOMPARE(items.size(), 1);
        // The path is relative to the location's root, not the absolute path of the temporary
        // tree.
        QCOMPARE(items.first().path, QStringLiteral("a/b.txt"));

        // This folder is never created, so here the root itself is missing. That is a failure,
        // unlike the missing folder below an existing root further down.
        const QString gone = tree.path("unplugged");
        cvn::ListingWorker missing_root(cvn::PaneId::Left, local_location(gone), "", 8, false, local);
        const Outcome unavailable = run(missing_root);
        QVERIFY(!unavailable.ok);
        const auto failure = unavailable.result.value<cvn::ListingFailure>();
        QVERIFY(failure.is(cvn::ListingFailure::Kind::unavailable));
        QCOMPARE(failure.message, QStringLiteral("Location is unavailable: %1").arg(gone));

        // With the must-exist argument false, a folder that is not there counts as an empty
        // listing: ok is true and the list has no items.
        cvn::ListingWorker missing_folder(cvn::PaneId::Left, local_location(tree.path()), "no/such", 9, false, local);
        const Outcome empty = run(missing_folder);
        QVERIFY(empty.ok);
        QVERIFY(empty.result.value<QList<cvn::ProviderItem>>().isEmpty());
    }

    void cloud_outcomes_data()
    {
        QTest::addColumn<bool>("must_exist");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("list_fails");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // Fills the kind column of the successful rows, where it is never compared.
        const int none = -1;
        // The provider says the folder does not exist, yet the listing succeeds: without
        // must_exist that answer must not matter.
        QTest::newRow("listed") << false << false << false << true << none << "";
        QTest::newRow("saved folder present") << true << true << false << true << none << "";
        // list_fails is false here, so a worker that skipped the existence check would succeed.
        // The failure can come only from that check.
        QTest::newRow("saved folder gone")
            << true << false << false << false << int(cvn::ListingFailure::Kind::missing_saved_folder)
            << "Saved Halvorn folder is unavailable or was moved. Its saved entry remains available in Settings.";
        QTest::newRow("service refuses") << false << true << true << false << int(cvn::ListingFailure::Kind::message)
                                         << "Access Denied";
    }

    void cloud_outcomes()
    {
        QFETCH(bool, must_exist);
        QFETCH(bool, exists);
        QFETCH(bool, list_fails);
        auto closes = std::make_shared<std::atomic<int>>(0);
        // The lambda captures by reference, so the three values have to outlive the worker; they
        // are declared ahead of it for that reason.
        const cvn::ProviderFactory scripted = scripted_factory([&](const cvn::Location&) {
            return std::make_unique<ScriptedProvider>(exists, list_fails, closes);
        });
        cvn::ListingWorker worker(cvn::PaneId::Right, CLOUD_LOCATION, "bucket/folder", 3, must_exist, scripted);
        const Outcome outcome = run(worker);
        QFETCH(bool, ok);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QCOMPARE(outcome.signals, 1);
        QCOMPARE(outcome.ok, ok);
        // The result holds a ListingFailure only when the listing failed, so there is nothing to
        // decode for the successful rows.
        if (!ok) {
            const auto failure = outcome.result.value<cvn::ListingFailure>();
            QCOMPARE(int(failure.kind), kind);
            QCOMPARE(failure.message, message);
        }
        // Read after run() has joined the thread. The same count is required whether the listing
        // succeeded, stopped at the existence check or threw.
        QCOMPARE(closes->load(), 1);
    }

    void a_failing_factory_fails_the_listing()
    {
        // The builder throws before any provider exists, so this covers the step ahead of listing.
        // The worker has to turn the exception into an ordinary failed end with the same text
        // instead of letting it leave the thread.
        const cvn::ProviderFactory broken = scripted_factory(
            [](const cvn::Location&) -> std::unique_ptr<cvn::StorageProvider> {
                throw cvn::OperationError(QStringLiteral("no client"));
            });
        cvn::ListingWorker worker(cvn::PaneId::Right, CLOUD_LOCATION, "", 4, false, broken);
        const Outcome outcome = run(worker);
        QCOMPARE(outcome.signals, 1);
        QVERIFY(!outcome.ok);
        const auto failure = outcome.result.value<cvn::ListingFailure>();
        QVERIFY(failure.is(cvn::ListingFailure::Kind::message));
        QCOMPARE(failure.message, QStringLiteral("no client"));
    }
};

CVN_TEST_MAIN(TestListingWorker)
#include "tst_listing_worker.moc"
