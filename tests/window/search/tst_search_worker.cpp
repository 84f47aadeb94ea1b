// One search on its own thread: what each kind of location finds, how local
// hits cross in batches held back while the table has not taken them in,
// the cap, the stop, and the failures mapped as a listing maps them.
#include "window/search/search_worker.h"

#include "cvn/errors.h"
#include "storage/connections/connection_error.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"

#include <QSignalSpy>

#include <algorithm>

using cvn::PaneId;
using cvn::ProviderItem;
using cvn::SearchWorker;

namespace {

// The backend argument decides how the worker searches: with a local location hits arrive through
// signals, while the cloud backend below returns them as one list.
cvn::Location local_location(const QString& root)
{
    return cvn::Location("manual:tree", "Tree", cvn::LOCAL_BACKEND, root);
}

// Both use the cloud backend and differ in the account named last. That is enough for an
// unreachable account to count as offline for the built-in drive, while the connection reports its
// own error.
const cvn::Location CONNECTION("connection:c1", "Photos", cvn::CLOUD_BACKEND, "c1");
const cvn::Location CLOUD("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, cvn::cloud::DEFAULT_USERNAME);

// Every search's provider comes from `builder`.
cvn::ProviderFactory factory(cvn::ProviderFactory::Builder builder)
{
    return cvn::ProviderFactory({}, {}, std::move(builder));
}

// A connection that lists a local folder: the filter is what is tested.
cvn::ProviderFactory listing_folder(const QString& root)
{
    // The root is captured by value because the builder runs after this call has returned.
    return factory([root](const cvn::Location&) { return std::make_unique<cvn::LocalProvider>(root); });
}

// What one search left behind. The type inside `result` depends on the search: a qint64 count for
// a local one, a list of items for a connection, a ListingFailure when it failed. Reading it as
// another type gives a default value, not an error.
struct Run {
    bool ok = false;
    QVariant result;
    QList<ProviderItem> hits;
    int batches = 0;
    bool cancelled = false;
};

// Runs the worker to its end, taking each batch in as the table would.
Run run(SearchWorker& worker)
{
    Run outcome;
    // The worker object belongs to the thread that created it, so the slot is queued there and
    // runs inside the qWaitFor below. That is why the outcome can be filled without a lock.
    QObject::connect(&worker, &SearchWorker::hits_found, &worker,
                     [&](PaneId, qint64, const QList<ProviderItem>& hits) {
                         outcome.hits.append(hits);
                         ++outcome.batches;
                         // Frees one place in the bounded queue. Without it a search with more
                         // batches than the bound would wait forever and run into the timeout
                         // below.
                         worker.batches()->taken_in();
                     });
    QSignalSpy ended(&worker, &SearchWorker::ended);
    worker.start();
    // On a timeout the outcome keeps `ok` false, so a hung search fails the calling test instead
    // of blocking the whole run.
    if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000))
        return outcome;
    const auto end = ended.first().at(0).value<cvn::JobEnd>();
    outcome.ok = worker.searched(end);
    outcome.result = worker.result(end);
    outcome.cancelled = end.cancelled();
    // The end is signalled from the worker's own thread, which may still be returning. Joining it
    // here lets the caller destroy the worker, as a QThread must not be destroyed while it runs.
    worker.wait();
    return outcome;
}

QStringList names(const QList<ProviderItem>& items)
{
    QStringList found;
    for (const ProviderItem& item : items)
        found.append(item.name);
    // Sorted so that the order in which the folder is read does not matter; expected lists must be
    // written in sorted order too.
    found.sort();
    return found;
}

}  // namespace

class TestSearchWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, since hits cross threads in queued signals and Qt must know
    // the argument types by then.
    void initTestCase() { cvn::register_listing_types(); }

    void a_local_search_streams_its_hits_and_ends_with_their_count()
    {
        cvn::test::TempTree tree;
        for (const char* file : {"a.png", "sub/c.png", "x.txt"})
            tree.make_file(QLatin1String(file));
        SearchWorker worker(PaneId::Left, local_location(tree.path()), "png", 7, {}, listing_folder(tree.path()));
        const Run outcome = run(worker);
        QVERIFY2(outcome.ok, qPrintable(outcome.result.value<cvn::ListingFailure>().message));
        QCOMPARE(outcome.result.value<qint64>(), qint64(2));
        QCOMPARE(names(outcome.hits), QStringList({"a.png", "c.png"}));
        for (const ProviderItem& hit : outcome.hits)
            QCOMPARE(hit.location, hit.name == "a.png" ? QStringLiteral("/") : QStringLiteral("sub"));
        QVERIFY(!worker.cut());
    }

    void the_worker_waits_while_its_batches_are_not_taken_in()
    {
        cvn::test::TempTree tree;
        // Must be more than MAX_PENDING_BATCHES full batches hold, or the worker would run out of
        // hits before it ever had to wait.
        constexpr int FILES = 4000;
        for (int i = 0; i < FILES; ++i)
            tree.make_file(QStringLiteral("hit-%1.txt").arg(i));
        SearchWorker worker(PaneId::Left, local_location(tree.path()), "hit", 1, {}, listing_folder(tree.path()));
        QList<QList<ProviderItem>> held;
        connect(&worker, &SearchWorker::hits_found, this,
                [&](PaneId, qint64, const QList<ProviderItem>& hits) { held.append(hits); });
        QSignalSpy ended(&worker, &SearchWorker::ended);
        worker.start();

        // Nothing taken in: the worker stops sending at the bound and waits.
        QVERIFY(QTest::qWaitFor([&] { return held.size() == cvn::MAX_PENDING_BATCHES; }, 10000));
        // Leaves time for a batch beyond the bound to arrive; checking straight after the bound is
        // reached would not notice one.
        QTest::qWait(300);
        QCOMPARE(held.size(), cvn::MAX_PENDING_BATCHES);
        QVERIFY(worker.isRunning());
        QCOMPARE(worker.batches()->pending(), cvn::MAX_PENDING_BATCHES);

        // Taken in, the rest comes, every hit once.
        qsizetype taken = 0;
        // The condition is polled many times, so `taken` lives outside it: each poll takes in only
        // the batches that came since the last one, and no batch is counted twice.
        QVERIFY(QTest::qWaitFor([&] {
            for (; taken < held.size(); ++taken)
                worker.batches()->taken_in();
            return !ended.isEmpty();
        }, 20000));
        qsizetype hits = 0;
        for (const QList<ProviderItem>& batch : std::as_const(held)) {
            QVERIFY(batch.size() <= cvn::HITS_PER_BATCH);
            hits += batch.size();
        }
        QCOMPARE(hits, qsizetype(FILES));
        QVERIFY(worker.searched(ended.first().at(0).value<cvn::JobEnd>()));
        worker.wait();
    }

    void a_cancel_ends_a_waiting_worker_at_once_and_sends_nothing_more()
    {
        cvn::test::TempTree tree;
        for (int i = 0; i < 3000; ++i)
            tree.make_file(QStringLiteral("hit-%1.txt").arg(i));
        SearchWorker worker(PaneId::Left, local_location(tree.path()), "hit", 1, {}, listing_folder(tree.path()));
        int batches = 0;
        connect(&worker, &SearchWorker::hits_found, this, [&] { ++batches; });
        QSignalSpy ended(&worker, &SearchWorker::ended);
        worker.start();
        QVERIFY(QTest::qWaitFor([&] { return batches == cvn::MAX_PENDING_BATCHES; }, 10000));

        QElapsedTimer clock;
        clock.start();
        worker.cancel();
        QVERIFY(worker.wait(5000));
        // The 5000 ms above only keeps a stuck worker from hanging the test; this is the real
        // limit on how long a waiting worker may take to notice the cancel.
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        // Batches are queued to this thread, which was blocked in wait(). Delivering what is
        // pending makes a batch sent after the cancel show up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(batches, cvn::MAX_PENDING_BATCHES);
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended.first().at(0).value<cvn::JobEnd>().cancelled());
    }

    void a_search_stops_at_its_cap_and_says_the_list_was_cut_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("local, streamed") << true;
        QTest::newRow("connection, listed") << false;
    }

    void a_search_stops_at_its_cap_and_says_the_list_was_cut()
    {
        QFETCH(bool, local);
        cvn::test::TempTree tree;
        for (int i = 0; i < 25; ++i)
            tree.make_file(QStringLiteral("hit-%1.txt").arg(i));
        // Both rows read the same 25 files through the same provider, so only the location picks
        // the way of searching. The last argument is the cap: 10 of the 25 are kept.
        SearchWorker worker(PaneId::Left, local ? local_location(tree.path()) : CONNECTION, "hit", 1, {},
                            listing_folder(tree.path()), nullptr, 10);
        const Run outcome = run(worker);
        QVERIFY(outcome.ok);
        QVERIFY(worker.cut());
        if (local) {
            QCOMPARE(outcome.hits.size(), 10);
            QCOMPARE(outcome.result.value<qint64>(), qint64(10));
        } else {
            QCOMPARE(outcome.result.value<QList<ProviderItem>>().size(), 10);
        }
    }

    void a_connection_search_filters_the_folder_by_name_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("part of the name, any case") << "REP" << QStringList{"report.pdf"};
        // As a wildcard this would find a.png and miss x*.png.txt; as plain text it does the
        // opposite.
        QTest::newRow("pattern taken as text") << "*.png" << QStringList{"x*.png.txt"};
        // Full case folding turns ß into ss, so both sides become "strasse". Lowercasing alone
        // would leave "straße" and find nothing.
        QTest::newRow("folded in full") << "STRASSE" << QStringList{"Straße.txt"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void a_connection_search_filters_the_folder_by_name()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        cvn::test::TempTree tree;
        // The reports in docs/deeper and other match "REP" as well, so the first row also shows
        // that only the given folder is searched, not those below or beside it.
        for (const char* file : {"docs/report.pdf", "docs/a.png", "docs/x*.png.txt", "docs/Straße.txt",
                                 "docs/deeper/report-2.pdf", "other/report.pdf"})
            tree.make_file(QString::fromUtf8(file));
        SearchWorker worker(PaneId::Right, CONNECTION, query, 3, "docs", listing_folder(tree.path()));
        const Run outcome = run(worker);
        QVERIFY(outcome.ok);
        const QList<ProviderItem> items = outcome.result.value<QList<ProviderItem>>();
        QCOMPARE(names(items), found);
        for (const ProviderItem& item : items)
            QCOMPARE(item.location, QStringLiteral("docs"));
        // A connection's hits come only in the result; nothing is streamed.
        QCOMPARE(outcome.batches, 0);
    }

    void failures_are_mapped_as_a_listing_maps_them_data()
    {
        QTest::addColumn<cvn::Location>("location");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("status");
        QTest::newRow("connection: safe_error's words and status")
            << CONNECTION << false << int(cvn::ListingFailure::Kind::connection_error) << "Sign-in required";
        QTest::newRow("built-in cloud out of reach: offline")
            << CLOUD << true << int(cvn::ListingFailure::Kind::offline) << "";
        QTest::newRow("local: the failure's text") << local_location("/") << false
                                                   << int(cvn::ListingFailure::Kind::message) << "";
    }

    void failures_are_mapped_as_a_listing_maps_them()
    {
        QFETCH(cvn::Location, location);
        QFETCH(bool, unreachable);
        QFETCH(int, kind);
        QFETCH(QString, status);
        // Either a real factory on an account that cannot be reached, or a builder that throws
        // instead of returning a provider, with the error type chosen by the location.
        cvn::ProviderFactory providers =
            unreachable ? cvn::ProviderFactory(cvn::test::unreachable_account())
                        : factory([](const cvn::Location& at) -> std::unique_ptr<cvn::StorageProvider> {
                              if (at.is_local())
                                  throw cvn::OperationError(QStringLiteral("Disk on fire"));
                              throw cvn::ConnectionError(QStringLiteral("Sign in again."), QStringLiteral("Sign-in required"));
                          });
        SearchWorker worker(PaneId::Right, location, "q", 4, {}, providers);
        const Run outcome = run(worker);
        QVERIFY(!outcome.ok);
        const auto failure = outcome.result.value<cvn::ListingFailure>();
        QCOMPARE(int(failure.kind), kind);
        QCOMPARE(failure.status, status);
        // Only the local text is compared word for word, since it must pass through unchanged; for
        // the others it is enough that there is something to show.
        QVERIFY(!failure.message.isEmpty());
        if (location.is_local())
            QCOMPARE(failure.message, QStringLiteral("Disk on fire"));
    }
};

CVN_TEST_MAIN(TestSearchWorker)
#include "tst_search_worker.moc"
