// One pane's search with stand-in hooks: the pause, which results the pane
// still shows, how hits fill the table, the end and failure texts, the
// offline fallback, Refresh, and every way out that stops the workers.
#include "window/search/pane_search.h"

#include "cvn/errors.h"
#include "cvn/ui/draggable_table_widget.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_rows.h"
#include "window/panes/listing_worker.h"
#include "window/panes/pane_rows.h"
#include "window/search/search_worker.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <atomic>
#include <memory>

using cvn::PaneId;
using cvn::ProviderItem;
using cvn::ui::StatusKind;

namespace {

// Exercises PaneSearch without a window: `Pane` builds the real table, pane, rows and search on a
// temporary folder, and its hooks record what the search asks for. Some cases type into the box
// and let a worker run; others call `done` or `result_found` directly with a request id, to fix an
// order of events that threads would leave to chance. Either way a request id from `begin_request`
// ties results to the pane, and a result with an older id must change nothing. Rows and worker
// signals arrive through the event loop, so cases wait for a state before they compare.
const cvn::Location CONNECTION("connection:c1", "Photos", cvn::CLOUD_BACKEND, "c1");

// A search that finds its hits and then runs until it is stopped.
class EndlessSearch final : public cvn::StorageProvider {
public:
    bool offers(cvn::ProviderOperation operation) const override
    {
        // Searching is the one operation offered, so the search has to go through do_iter_search
        // below.
        return operation == cvn::ProviderOperation::iter_search;
    }

protected:
    void do_iter_search(const QString&, const cvn::HitCallback& on_hit, const cvn::OperationContext& context) override
    {
        for (const char* name : {"hit-1", "hit-2", "hit-3"}) {
            ProviderItem hit;
            hit.name = QLatin1String(name);
            hit.path = hit.name;
            hit.location = QStringLiteral("/");
            on_hit(hit);
        }
        // Polls for the stop every 2 ms. The search cannot finish by itself, so a case can act
        // while the worker is sure to be running.
        while (!context.is_cancelled())
            QThread::msleep(2);
        // Leaves by the cancel exception; a plain return would look like a search that had
        // finished with three hits.
        context.throw_if_cancelled();
    }
};

ProviderItem item(const QString& name)
{
    ProviderItem row;
    row.name = name;
    row.path = name;
    row.location = QStringLiteral("/");
    return row;
}

struct Status {
    QString text;
    StatusKind kind;
};

// One pane on a temporary folder (or `location`), its box wired to its
// search as the window wires it; the hooks record what the search asks.
struct Pane {
    // The hooks capture `this` and read the fields when they are called, so a case can set
    // `backup` or `fallback_takes_over` after construction. The default location points at the
    // temporary tree.
    explicit Pane(PaneId id = PaneId::Left, std::optional<cvn::Location> at = std::nullopt, bool endless = false)
        : location(at.value_or(cvn::Location("manual:tree", "Tree", cvn::LOCAL_BACKEND, tree.path()))),
          table(id),
          pane(id, widgets(), location),
          rows(&table, [this](int row, const ProviderItem& hit) {
              table.setItem(row, cvn::NAME_COLUMN, new QTableWidgetItem(hit.name));
              table.setItem(row, cvn::LOCATION_COLUMN, new QTableWidgetItem(hit.location));
          }, [this] { return pane.request_id(); }),
          providers({}, {}, [this, endless](const cvn::Location&) -> std::unique_ptr<cvn::StorageProvider> {
              // The location is ignored on purpose: a pane on a cloud location also searches the
              // temporary tree, so its cases need no server.
              if (endless)
                  return std::make_unique<EndlessSearch>();
              return std::make_unique<cvn::LocalProvider>(tree.path());
          }),
          search(providers,
                 {.pane = [this]() -> cvn::ExplorerPane& { return pane; },
                  .rows = [this]() -> cvn::ListingRows& { return rows; },
                  .begin_request = [this] { return begin_request(); },
                  .list_folder = [this] { calls.append(QStringLiteral("list_folder")); },
                  .refresh_folder = [this] { calls.append(QStringLiteral("refresh_folder")); },
                  .show_status = [this](const QString& text, StatusKind kind) { statuses.append({text, kind}); },
                  .shows_offline_backup = [this] { return backup; },
                  .fall_back_offline =
                      [this](const cvn::ListingFailure& failure, const QString& notice) {
                          calls.append(QStringLiteral("fall_back_offline ") + failure.message + " / " + notice);
                          return fallback_takes_over;
                      },
                  .warn = [this](const QString& title, const QString& text) { warnings.append(title + ": " + text); },
                  .closing = [] { return false; }})
    {
        QObject::connect(&box, &QLineEdit::textChanged, &search, &cvn::PaneSearch::text_changed);
    }

    ~Pane()
    {
        // Stopping only asks the workers to end. The wait runs the event loop so that they can
        // leave the list before the table, the rows and the provider factory they depend on are
        // destroyed.
        search.stop();
        // A destructor cannot fail the test; a worker still running after this
        // shows as a leak or a crash in the next case.
        static_cast<void>(QTest::qWaitFor([this] { return search.workers().isEmpty(); }, 10000));
    }

    cvn::PaneWidgets widgets()
    {
        cvn::PaneWidgets built;
        built.table = &table;
        built.search = &box;
        return built;
    }

    // What PaneListings::begin does for the pane.
    qint64 begin_request()
    {
        // The new id is in place first, because `rows` asks the pane for its current id through
        // its hook, and the search must see the newer request when it looks for superseded
        // workers.
        pane.await(++request_id);
        rows.begin(request_id);
        search.stop_superseded();
        return request_id;
    }

    // Sets the box's text without a change signal, as the window's own code does.
    void quietly_type(const QString& text)
    {
        const QSignalBlocker quiet(&box);
        box.setText(text);
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Status& status : statuses)
            all.append(status.text);
        return all;
    }
    QString last_status() const { return statuses.isEmpty() ? QString() : statuses.last().text; }
    bool ended_with(const QString& text)
    {
        // The text alone is not enough, as a worker may still be winding down when it appears. In
        // cases that call `done` directly there is no worker, and only the text is waited for.
        return QTest::qWaitFor([&] { return last_status() == text && search.workers().isEmpty(); }, 10000);
    }
    QStringList column(int column) const
    {
        QStringList cells;
        // A cell that was never set has no item and reads as an empty string, so the list keeps
        // one entry per row.
        for (int row = 0; row < table.rowCount(); ++row)
            cells.append(table.item(row, column) ? table.item(row, column)->text() : QString());
        return cells;
    }

    // The order of these fields matters: `location` reads the path of `tree`, `pane` takes
    // pointers to `box` and `table`, and `search` uses nearly all the others. Being last, `search`
    // is built after them and destroyed before them.
    cvn::test::TempTree tree;
    const cvn::Location location;
    QLineEdit box;
    cvn::ui::DraggableTableWidget table;
    cvn::ExplorerPane pane;
    cvn::ListingRows rows;
    const cvn::ProviderFactory providers;
    qint64 request_id = 0;
    bool backup = false;
    bool fallback_takes_over = false;
    QStringList calls;
    QList<Status> statuses;
    QStringList warnings;
    cvn::PaneSearch search;
};

}  // namespace

class TestPaneSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first case, so the listing types are registered before any
    // worker is started.
    void initTestCase() { cvn::register_listing_types(); }

    void typing_within_the_pause_starts_one_search_for_the_last_text()
    {
        Pane p;
        p.tree.make_file("a.txt");
        p.tree.make_file("ab.txt");
        p.box.setText("a");
        QCOMPARE(p.last_status(), QStringLiteral("Waiting to search…"));
        QVERIFY(p.search.timer().isActive());
        QVERIFY(p.search.workers().isEmpty());
        // This wait has to stay shorter than the search pause. If it were longer, ‘a’ would start
        // a search of its own and the count of 1 below would be 2.
        QTest::qWait(100);
        p.box.setText("ab");

        QVERIFY(p.ended_with("1 result(s) across the entire local drive"));
        QCOMPARE(p.texts().filter("Searching local drive").size(), 1);
        QVERIFY(p.texts().contains(QStringLiteral("Searching local drive for ‘ab’…")));
        QCOMPARE(p.column(cvn::NAME_COLUMN), QStringList{"ab.txt"});
        QCOMPARE(p.pane.state().search_query, QStringLiteral("ab"));
    }

    void clearing_the_box_lists_the_folder_at_once()
    {
        Pane p;
        p.box.setText("a");
        // Blanks count as an empty box: the waiting search for ‘a’ is dropped and the folder is
        // listed in the same call, with no pause.
        p.box.setText("  ");
        QCOMPARE(p.calls, QStringList{"list_folder"});
        QVERIFY(!p.search.timer().isActive());
        QVERIFY(p.pane.state().search_query.isEmpty());
    }

    void local_hits_stream_into_the_table_with_their_folders()
    {
        Pane p;
        // ‘png’ matches a.png at the top, shown with the location ‘/’, and c.png in ‘sub’, but not
        // x.txt, which gives 2 results.
        for (const char* file : {"a.png", "sub/c.png", "x.txt"})
            p.tree.make_file(QLatin1String(file));
        p.box.setText("png");
        QVERIFY(p.ended_with("2 result(s) across the entire local drive"));
        QCOMPARE(p.texts().filter("Searching entire local drive…").last(),
                 QStringLiteral("Searching entire local drive… 2 result(s) found"));
        QStringList locations = p.column(cvn::LOCATION_COLUMN);
        // The case does not depend on the order in which the hits arrive.
        locations.sort();
        QCOMPARE(locations, QStringList({"/", "sub"}));
        QVERIFY(p.table.isEnabled());
        QVERIFY(p.table.sorting_on());
        QCOMPARE(p.table.empty_message(), QString());
    }

    void a_search_without_hits_says_so()
    {
        Pane p;
        p.tree.make_file("a.txt");
        p.box.setText("zzz");
        QVERIFY(p.ended_with("0 result(s) across the entire local drive"));
        QCOMPARE(p.table.empty_message(), QStringLiteral("No matching item"));
        QCOMPARE(p.statuses.last().kind, StatusKind::success);
    }

    void a_stopped_search_never_ends_and_its_rows_stay()
    {
        Pane p(PaneId::Left, std::nullopt, true);
        p.box.setText("hit");
        QVERIFY(QTest::qWaitFor([&] { return p.table.rowCount() == 3; }, 10000));
        // The pointer turns null when the worker is deleted, which is how the case sees that it is
        // really gone and not just cancelled.
        QPointer<cvn::SearchWorker> worker = p.search.workers().first();

        // The old worker is cancelled by the keystroke itself, before the pause for the new text
        // has run out.
        p.box.setText("hitx");
        QVERIFY(worker->is_cancelled());
        QVERIFY(QTest::qWaitFor([&] { return !worker; }, 10000));
        QCOMPARE(p.table.rowCount(), 3);
        // The closing texts of a finished local search contain ‘across’, so none of them may
        // appear for a stopped one.
        QCOMPARE(p.texts().filter("across").size(), 0);
        QCOMPARE(p.last_status(), QStringLiteral("Waiting to search…"));
        // The next search starts with an empty table.
        QVERIFY(QTest::qWaitFor([&] { return p.texts().contains(QStringLiteral("Searching local drive for ‘hitx’…")); }, 5000));
        // The table may be empty or already hold up to three hits of the new search; a higher
        // count would mean the old rows had stayed.
        QVERIFY(p.table.rowCount() <= 3);
    }

    void only_the_current_request_with_its_query_still_in_the_box_is_shown_data()
    {
        QTest::addColumn<bool>("newer_request");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("shown");
        QTest::newRow("current") << false << "q" << true;
        QTest::newRow("blanks around the query") << false << " q " << true;
        QTest::newRow("box changed, no newer search") << false << "qq" << false;
        QTest::newRow("newer request") << true << "q" << false;
    }

    void only_the_current_request_with_its_query_still_in_the_box_is_shown()
    {
        QFETCH(bool, newer_request);
        QFETCH(QString, box);
        QFETCH(bool, shown);
        Pane p;
        const qint64 id = p.begin_request();
        if (newer_request)
            p.begin_request();
        // Typed without a signal, so no search starts and the status list holds only what `done`
        // adds.
        p.quietly_type(box);
        p.search.done("q", id, true, QVariant::fromValue(QList<ProviderItem>{item("b"), item("a")}));
        // Rows are put in over turns of the event loop, so the count is final only when `rows` is
        // idle.
        QVERIFY(QTest::qWaitFor([&] { return p.rows.idle(); }, 5000));
        QCOMPARE(p.table.rowCount(), shown ? 2 : 0);
        QCOMPARE(p.statuses.size(), shown ? 1 : 0);
    }

    void hits_of_a_superseded_request_are_dropped_and_let_go()
    {
        Pane p;
        const qint64 old = p.begin_request();
        p.begin_request();
        int taken_in = 0;
        // The last argument is called when the batch is dealt with. It must also run for a dropped
        // batch, or a worker waiting on it would never go on.
        p.search.result_found(old, {item("late")}, [&] { ++taken_in; });
        QCOMPARE(taken_in, 1);
        QCOMPARE(p.table.rowCount(), 0);
    }

    void hits_on_their_way_at_a_keystroke_never_show()
    {
        Pane p;
        const qint64 id = p.begin_request();
        p.pane.state().search_query = "q";
        QList<ProviderItem> many;
        // The batch is large so that it cannot all go into the table in one turn, which leaves a
        // moment where the keystroke lands in the middle of it.
        for (int i = 0; i < 20000; ++i)
            many.append(item(QStringLiteral("hit-%1").arg(i)));
        int taken_in = 0;
        // One batch partly in the table, the next still queued behind it.
        p.search.result_found(id, many, [&] { ++taken_in; });
        p.search.result_found(id, {item("queued")}, [&] { ++taken_in; });
        QVERIFY(QTest::qWaitFor([&] { return p.table.rowCount() > 0; }, 5000));
        p.search.text_changed("qq");
        const int at_stop = p.table.rowCount();
        QVERIFY2(at_stop < many.size(), "the whole batch went in before the stop");
        // The id is still the current one, since a keystroke begins no request until the pause is
        // over. The id check alone would let this batch through.
        p.search.result_found(id, {item("sent before the stop")}, [&] { ++taken_in; });
        // Long enough for queued rows to show up, and as short as the wait in the typing case, so
        // that no new search clears the table.
        QTest::qWait(100);
        QCOMPARE(p.table.rowCount(), at_stop);
        // Each batch lets its worker go, shown or not.
        QCOMPARE(taken_in, 3);
    }

    void a_cloud_result_ends_with_the_cloud_drive_count()
    {
        Pane p(PaneId::Right, CONNECTION);
        const qint64 id = p.begin_request();
        p.quietly_type("REP");
        p.search.done("REP", id, true, QVariant::fromValue(QList<ProviderItem>{item("report.pdf")}));
        QVERIFY(p.ended_with("1 result(s) across the entire cloud drive"));
        QCOMPARE(p.column(cvn::NAME_COLUMN), QStringList{"report.pdf"});
    }

    void a_connection_search_filters_the_folder_shown()
    {
        Pane p(PaneId::Right, CONNECTION);
        for (const char* file : {"docs/report.pdf", "docs/notes.txt", "other/report-2.pdf"})
            p.tree.make_file(QLatin1String(file));
        // The pane is inside ‘docs’, so other/report-2.pdf stays out although its name matches,
        // and notes.txt does not match. ‘REP’ finds report.pdf whatever the case of the letters.
        p.pane.state().path = QStringLiteral("docs");
        p.box.setText("REP");
        QVERIFY(p.ended_with("1 result(s) across the entire cloud drive"));
        QVERIFY(p.texts().contains(QStringLiteral("Searching cloud drive for ‘REP’…")));
        QCOMPARE(p.column(cvn::NAME_COLUMN), QStringList{"report.pdf"});
        QCOMPARE(p.column(cvn::LOCATION_COLUMN), QStringList{"docs"});
    }

    void the_offline_backup_has_its_own_texts()
    {
        Pane p;
        // Only the answer of the shows_offline_backup hook differs from a plain local search; the
        // folder and the provider are the same.
        p.backup = true;
        p.tree.make_file("a.png");
        p.box.setText("png");
        QVERIFY(p.ended_with("1 cached result(s) in local offline backup (may be incomplete)"));
        QVERIFY(p.texts().contains(
            QStringLiteral("Searching local offline backup (may be incomplete) for ‘png’…")));
    }

    void a_cut_list_says_so()
    {
        Pane p;
        const qint64 id = p.begin_request();
        p.quietly_type("q");
        // The final true marks the list as cut. The text then gives both the number shown, 2 here,
        // and the cap, and the status is a warning although the search succeeded.
        p.search.done("q", id, true, QVariant::fromValue(QList<ProviderItem>{item("a"), item("b")}), true);
        QVERIFY(p.ended_with(QStringLiteral("2 result(s) shown: the search stopped at %1, so the list was cut. "
                                            "Type more of the name to narrow it.")
                                 .arg(cvn::SEARCH_HIT_CAP)));
        QCOMPARE(p.statuses.last().kind, StatusKind::warning);
    }

    void a_failure_is_told_and_the_pane_stays_in_search_mode()
    {
        Pane p;
        const qint64 id = p.begin_request();
        // Set by hand because `begin_request` does not fill it in; the case needs a query that
        // could be lost in order to show that it is kept.
        p.pane.state().search_query = "q";
        p.quietly_type("q");
        p.search.done("q", id, false, QVariant::fromValue(cvn::ListingFailure{cvn::ListingFailure::Kind::message, "Boom", {}}));
        QCOMPARE(p.last_status(), QStringLiteral("Drive search failed"));
        QCOMPARE(p.statuses.last().kind, StatusKind::failure);
        QCOMPARE(p.warnings, QStringList{"Search Error: Boom"});
        QCOMPARE(p.pane.state().search_query, QStringLiteral("q"));
        QCOMPARE(p.table.rowCount(), 0);
    }

    void an_offline_cloud_search_falls_back_to_the_backup_data()
    {
        QTest::addColumn<PaneId>("pane");
        QTest::addColumn<bool>("takes_over");
        QTest::addColumn<bool>("fell_back");
        QTest::newRow("right pane, backup takes over") << PaneId::Right << true << true;
        QTest::newRow("right pane, no backup") << PaneId::Right << false << false;
        // The hook would accept here too, so this row shows that the side of the pane decides and
        // not the hook's answer.
        QTest::newRow("left pane never falls back") << PaneId::Left << true << false;
    }

    void an_offline_cloud_search_falls_back_to_the_backup()
    {
        QFETCH(PaneId, pane);
        QFETCH(bool, takes_over);
        QFETCH(bool, fell_back);
        Pane p(pane, cvn::Location("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, "Yarrow58"));
        p.fallback_takes_over = takes_over;
        const qint64 id = p.begin_request();
        p.pane.state().search_query = "q";
        p.quietly_type("q");
        p.search.done("q", id, false,
                      QVariant::fromValue(cvn::ListingFailure{cvn::ListingFailure::Kind::offline, "refused", {}}));
        // When the backup takes over, the pane leaves search mode: box and query are emptied and
        // no warning is shown. Otherwise the failure is told like any other, and the text stays in
        // the box.
        if (fell_back) {
            QCOMPARE(p.last_status(), QStringLiteral("Halvorn connection failed during search. Showing local "
                                                     "offline backup; it may be incomplete."));
            QCOMPARE(p.box.text(), QString());
            QCOMPARE(p.pane.state().search_query, QString());
            QVERIFY(p.warnings.isEmpty());
        } else {
            QCOMPARE(p.last_status(), QStringLiteral("Drive search failed"));
            QCOMPARE(p.warnings, QStringList{"Search Error: refused"});
            QCOMPARE(p.box.text(), QStringLiteral("q"));
        }
    }

    void refresh_repeats_the_search_while_the_box_holds_text()
    {
        Pane p;
        p.tree.make_file("a.png");
        p.box.setText("png");
        QVERIFY(p.ended_with("1 result(s) across the entire local drive"));
        const qint64 first = p.request_id;
        p.search.refresh_or_search();
        QVERIFY(p.ended_with("1 result(s) across the entire local drive"));
        // The closing text is the same for both runs, so the id, higher by exactly one, and the
        // two ‘Searching’ texts are what prove that a second search ran.
        QCOMPARE(p.request_id, first + 1);
        QCOMPARE(p.texts().filter("Searching local drive for ‘png’…").size(), 2);
        QVERIFY(!p.calls.contains("refresh_folder"));

        // Emptied without a signal, as a normal clearing would ask for list_folder and add a
        // second entry to `calls`.
        p.quietly_type("");
        p.search.refresh_or_search();
        QCOMPARE(p.calls, QStringList{"refresh_folder"});
    }

    void every_way_out_stops_the_running_search_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("a new request of the pane (Up, a switch, a result folder)") << "superseded";
        QTest::newRow("leaving search mode (a disconnect)") << "leave";
        QTest::newRow("another keystroke") << "typed";
    }

    void every_way_out_stops_the_running_search()
    {
        QFETCH(QString, way);
        // The endless provider is needed here: an ordinary search could finish by itself before
        // the way out is taken, and the case would show nothing.
        Pane p(PaneId::Left, std::nullopt, true);
        p.box.setText("hit");
        QVERIFY(QTest::qWaitFor([&] { return p.table.rowCount() == 3; }, 10000));
        QPointer<cvn::SearchWorker> worker = p.search.workers().first();
        // The first way stops the worker through a newer request id, the second by a direct call,
        // and the third through the box's change signal.
        if (way == "superseded")
            p.begin_request();
        else if (way == "leave")
            p.search.leave();
        else
            p.box.setText("hi");
        QVERIFY(worker->is_cancelled());
        QVERIFY(QTest::qWaitFor([&] { return !worker; }, 10000));
        // Leaving also empties the box and the query, and it must not leave a timer running that
        // would start a search after the pane has moved on.
        if (way == "leave") {
            QCOMPARE(p.box.text(), QString());
            QCOMPARE(p.pane.state().search_query, QString());
            QVERIFY(!p.search.timer().isActive());
        }
        QCOMPARE(p.texts().filter("across").size(), 0);
    }
};

CVN_TEST_MAIN(TestPaneSearch)
#include "tst_pane_search.moc"
