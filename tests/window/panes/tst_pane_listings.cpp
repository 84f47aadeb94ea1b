// The panes' listings on their own: request ids, which listings a new one
// cancels, what of a listing reaches a pane's table, the slow notice, and
// the texts kept for a listing's end.
#include "window/panes/pane_listings.h"

#include "cvn/ui/draggable_table_widget.h"
#include "storage/provider_factory.h"
#include "support/fakes/listing_gate.h"
#include "support/fixtures/current_listing_cases.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_rows.h"
#include "window/panes/listing_worker.h"

#include <QLineEdit>
#include <QPointer>

#include <array>
#include <memory>

using cvn::PaneId;
using cvn::ProviderItem;

namespace {

// One call of the done hook. The hook's text argument is dropped, since the cases tell listings
// apart by request id.
struct Result {
    PaneId pane;
    qint64 request_id;
    bool ok;
    QVariant result;
};

// One call of the show_status hook, without its pane.
struct Status {
    QString text;
    cvn::ui::StatusKind kind;
};

// The name doubles as the path, which is enough for an item lying directly in the listed folder.
ProviderItem row(const QString& name)
{
    ProviderItem item;
    item.name = name;
    item.path = name;
    return item;
}

// Two panes on a temporary folder whose listings wait at the gate until the
// test lets them go; the hooks record what the listings tell the window.
struct Panes {
    // The default limit of one hour keeps the slow notice out of the cases that are not about it.
    // Members are built in the order of their declarations below, not in the order of this list:
    // tree comes before location, the tables and searches before panes, and the recording lists
    // before listings.
    explicit Panes(std::chrono::milliseconds slow_notice = std::chrono::hours(1))
        : location("manual:tree", "Tree", cvn::LOCAL_BACKEND, tree.path()),
          panes{std::make_unique<cvn::ExplorerPane>(PaneId::Left, widgets(0), location),
                std::make_unique<cvn::ExplorerPane>(PaneId::Right, widgets(1), location)},
          listings(providers, slow_notice,
                   {.pane = [this](PaneId pane) -> cvn::ExplorerPane& { return this->pane(pane); },
                    .fill_row =
                        [this](PaneId pane, int at, const ProviderItem& item) {
                            // The table takes ownership of the new item, so nothing here deletes
                            // it.
                            this->pane(pane).table()->setItem(at, cvn::NAME_COLUMN, new QTableWidgetItem(item.name));
                        },
                    .done = [this](PaneId pane, const QString&, qint64 request_id, bool ok,
                                   const QVariant& result) { results.append({pane, request_id, ok, result}); },
                    .show_status = [this](PaneId, const QString& text, cvn::ui::StatusKind kind) { statuses.append({text, kind}); },
                    .closing = [this] { return closing; },
                    .superseded = [this](PaneId pane) { superseded.append(pane); }})
    {
        tree.make_file("a.txt", "alpha");
    }

    // Called while panes is being built, so tables and searches must already exist. The widgets
    // not set here keep their defaults.
    cvn::PaneWidgets widgets(int slot)
    {
        cvn::PaneWidgets built;
        built.table = &tables[slot];
        built.search = &searches[slot];
        return built;
    }

    // Slot 0 is the left pane; the tables, searches and panes arrays share this numbering.
    cvn::ExplorerPane& pane(PaneId id) { return *panes[id == PaneId::Left ? 0 : 1]; }
    cvn::ui::DraggableTableWidget& table(PaneId id) { return *pane(id).table(); }

    // A new listing of the pane's folder, as the window starts one.
    qint64 list(PaneId id, const QString& label = QStringLiteral("Tree"))
    {
        // begin() makes the new id the pane's current one, and start() then runs the listing for
        // it. The table is emptied in between, so rows of the previous listing do not stay under
        // the new one. The id is returned because workers() is keyed by it.
        const qint64 request_id = listings.begin(id);
        table(id).setRowCount(0);
        listings.start(id, label);
        return request_id;
    }

    // Waits with the event loop running, up to 10 s, because workers are taken out of the map on
    // this thread after theirs has ended.
    bool all_ended() { return QTest::qWaitFor([&] { return listings.workers().isEmpty(); }, 10000); }

    cvn::test::TempTree tree;
    const cvn::Location location;
    std::shared_ptr<cvn::test::ListingGate> gate = cvn::test::ListingGate::create();
    // The gate supplies the builder, so a listing started here stays unfinished until the test
    // opens the gate.
    const cvn::ProviderFactory providers{{}, {}, gate->factory()};
    std::array<cvn::ui::DraggableTableWidget, 2> tables{cvn::ui::DraggableTableWidget(cvn::PaneId::Left),
                                                        cvn::ui::DraggableTableWidget(cvn::PaneId::Right)};
    std::array<QLineEdit, 2> searches;
    std::array<std::unique_ptr<cvn::ExplorerPane>, 2> panes;
    // The closing hook reads this at the moment it is called, so a case can change it after the
    // fixture is built.
    bool closing = false;
    QList<Result> results;
    QList<Status> statuses;
    QList<PaneId> superseded;
    // Declared last and so destroyed first, while the panes, tables and lists its hooks reach
    // through this are still there.
    cvn::PaneListings listings;
};

}  // namespace

class TestPaneListings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both panes draw from one sequence: the bare call takes 1, so the right pane's begin() gets
    // 2. The left pane, which never began a listing, stays at 0.
    void request_ids_rise_by_one_from_one()
    {
        Panes panes;
        QCOMPARE(panes.listings.next_request_id(), qint64(1));
        QCOMPARE(panes.listings.begin(PaneId::Right), qint64(2));
        QCOMPARE(panes.pane(PaneId::Right).request_id(), qint64(2));
        QCOMPARE(panes.pane(PaneId::Left).request_id(), qint64(0));
    }

    void a_new_listing_cancels_only_the_older_ones_of_its_pane()
    {
        Panes panes;
        const qint64 first = panes.list(PaneId::Left);
        const qint64 right = panes.list(PaneId::Right);
        // Both listings are held at the gate, so they are certain to be still running when the
        // third one starts.
        QVERIFY(panes.gate->wait_until_waiting(2));
        // A QPointer turns null when its object is deleted, which lets the last check of this case
        // see that the worker is really gone.
        QPointer<cvn::ListingWorker> superseded = panes.listings.workers().value(first);
        QPointer<cvn::ListingWorker> other_pane = panes.listings.workers().value(right);
        QVERIFY(superseded && other_pane);

        const qint64 second = panes.list(PaneId::Left);
        QVERIFY(superseded->is_cancelled());
        QVERIFY(!other_pane->is_cancelled());
        QVERIFY(!panes.listings.workers().value(second)->is_cancelled());
        // Cancelling does not drop a worker from the map: the cancelled one is counted until its
        // thread ends.
        QCOMPARE(panes.listings.workers().size(), 3);
        // The pane's searches of older requests are told to stop too.
        QCOMPARE(panes.superseded, QList<PaneId>({PaneId::Left, PaneId::Right, PaneId::Left}));

        // Every result goes to the window, the stale ones too; each worker
        // leaves the map once its thread has ended.
        panes.gate->open();
        QVERIFY(panes.all_ended());
        QCOMPARE(panes.results.size(), 3);
        for (const Result& result : std::as_const(panes.results)) {
            // The first listing was cancelled, so whether it ended well is left open; the other
            // two must succeed.
            if (result.request_id != first)
                QVERIFY2(result.ok, qPrintable(result.result.value<cvn::ListingFailure>().message));
        }
        QVERIFY(!superseded);
    }

    void pages_and_times_reach_only_the_current_listing_data() { cvn::test::add_current_listing_cases(); }

    // A request_offset other than 0 makes the page belong to some other request, and path and
    // closing vary what else can make it unwelcome.
    void pages_and_times_reach_only_the_current_listing()
    {
        QFETCH(int, request_offset);
        QFETCH(QString, path);
        QFETCH(bool, closing);
        QFETCH(bool, shown);
        Panes panes;
        // begin() without start() gives the pane a current id but no worker, so the page handed
        // over below is the only source of rows.
        const qint64 current = panes.listings.begin(PaneId::Left);
        // Disabled first, so that the table being enabled afterwards proves the page was taken.
        panes.table(PaneId::Left).setEnabled(false);
        panes.closing = closing;

        panes.listings.rows_arrived(PaneId::Left, path, current + request_offset, {row("b.txt"), row("a.txt")});
        // rows_applied() has to become true for a dropped page as well, or such a row would time
        // out here.
        QVERIFY(QTest::qWaitFor([&] { return panes.listings.rows_applied(PaneId::Left); }, 5000));
        QCOMPARE(panes.table(PaneId::Left).rowCount(), shown ? 2 : 0);
        QCOMPARE(panes.table(PaneId::Left).isEnabled(), shown);
        QCOMPARE(panes.listings.rows(PaneId::Left).had_pages(), shown);
        QCOMPARE(panes.table(PaneId::Right).rowCount(), 0);
    }

    void a_slow_listing_says_it_is_still_waiting()
    {
        // With a limit of 0 ms the notice is due as soon as the event loop turns, while the gate
        // keeps the listing from ending first.
        Panes panes(std::chrono::milliseconds(0));
        panes.list(PaneId::Left, QStringLiteral("Local: /tmp/tree"));
        QVERIFY(panes.gate->wait_until_waiting(1));
        QTRY_COMPARE(panes.statuses.size(), 1);
        QCOMPARE(panes.statuses[0].text, QStringLiteral("Still waiting for Local: /tmp/tree…"));
        QCOMPARE(panes.statuses[0].kind, cvn::ui::StatusKind::warning);
        QCOMPARE(panes.table(PaneId::Left).empty_message(), QStringLiteral("Still waiting for Local: /tmp/tree…"));
        // Lets the held listing run to its end before the fixture is taken down.
        panes.gate->open();
        QVERIFY(panes.all_ended());
    }

    void a_listing_that_moved_on_or_sent_rows_is_not_called_slow_data()
    {
        QTest::addColumn<bool>("superseded");
        QTest::newRow("a page came") << false;
        QTest::newRow("a newer listing of the pane") << true;
    }

    void a_listing_that_moved_on_or_sent_rows_is_not_called_slow()
    {
        QFETCH(bool, superseded);
        Panes panes(std::chrono::milliseconds(50));
        const qint64 request_id = panes.list(PaneId::Left);
        // Only begin() is called for the newer listing: the new id alone must be enough to silence
        // the older one's notice.
        if (superseded)
            panes.listings.begin(PaneId::Left);
        else
            panes.listings.rows_arrived(PaneId::Left, QString(), request_id, {row("a.txt")});
        // Four times the 50 ms limit, with the event loop running, so a notice that was still
        // armed would have appeared by now.
        QTest::qWait(200);
        QVERIFY(panes.statuses.isEmpty());
        QVERIFY(!panes.table(PaneId::Left).empty_message().startsWith(QStringLiteral("Still waiting")));
        panes.gate->open();
        QVERIFY(panes.all_ended());
    }

    // Asking for request 4 must give an empty text and leave the notice of request 5 in place.
    // Taking 5 removes it, so the second take is empty too.
    void a_kept_notice_is_taken_once()
    {
        Panes panes;
        panes.listings.keep_notice(5, {QStringLiteral("Copied 2 items"), cvn::ui::StatusKind::warning});
        QVERIFY(panes.listings.take_notice(4).text.isEmpty());
        const cvn::ListingNotice notice = panes.listings.take_notice(5);
        QCOMPARE(notice.text, QStringLiteral("Copied 2 items"));
        QCOMPARE(notice.kind, cvn::ui::StatusKind::warning);
        QVERIFY(panes.listings.take_notice(5).text.isEmpty());
    }
};

CVN_TEST_MAIN(TestPaneListings)
#include "tst_pane_listings.moc"
