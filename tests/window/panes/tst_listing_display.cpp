// The listings' display on its own, over two panes and hook stubs: which
// results reach a pane, the texts of a failed listing, the built-in cloud's
// fallbacks, and the size column's text.
#include "window/panes/listing_display.h"

#include "cvn/file_types.h"
#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/file_type_cells.h"
#include "storage/provider_factory.h"
#include "support/fakes/listing_gate.h"
#include "support/fixtures/current_listing_cases.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_rows.h"
#include "window/panes/listing_worker.h"
#include "window/panes/pane_rows.h"

#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>

#include <array>
#include <memory>

using cvn::ListingFailure;
using cvn::PaneId;
using cvn::ProviderItem;
using Kind = cvn::ListingFailure::Kind;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;

struct Status {
    QString text;
    cvn::ui::StatusKind kind;
};

// Uses the name as the path too. The size of 10 is what the size column later shows as "10.0 B".
ProviderItem file(const QString& name)
{
    ProviderItem item;
    item.name = name;
    item.path = name;
    item.size = 10;
    return item;
}

// Packs a failure the way listing_done takes its result when ok is false. The status is separate
// from the message and stays empty unless a test passes one.
QVariant failure(Kind kind, const QString& message, const QString& status = {})
{
    return QVariant::fromValue(ListingFailure{kind, message, status});
}

// Two panes, the left on the local drive (a temporary folder) and the right
// on the built-in cloud, whose listings wait at the gate until the test opens
// it; the hooks keep what the display tells the window.
struct DisplayedPanes {
    // Members are built in the order of their declaration, not of this list. The fill_row and done
    // hooks name display, which is built after listings; they reach it through this, so they must
    // not run before the constructor has ended.
    DisplayedPanes()
        : local(cvn::LOCAL_ID, "Local Drive", cvn::LOCAL_BACKEND, tree.make_folder("drive")),
          cloud(cvn::CLOUD_ID, "Halvorn", cvn::CLOUD_BACKEND, "halvorn"),
          panes{std::make_unique<cvn::ExplorerPane>(LEFT, widgets(0), local),
                std::make_unique<cvn::ExplorerPane>(RIGHT, widgets(1), cloud)},
          listings(providers, std::chrono::hours(1),
                   {.pane = [this](PaneId id) -> cvn::ExplorerPane& { return pane(id); },
                    .fill_row = [this](PaneId id, int row, const ProviderItem& item) { display.fill_row(id, row, item); },
                    .done = [this](PaneId id, const QString& path, qint64 request_id, bool ok,
                                   const QVariant& result) { display.listing_done(id, path, request_id, ok, result); },
                    .show_status = [this](PaneId, const QString& text, cvn::ui::StatusKind kind) { statuses.append({text, kind}); },
                    .closing = [this] { return closing; },
                    // No search runs here.
                    .superseded = [](PaneId) {}}),
          type_cells(labels),
          display(listings, labels, type_cells, hooks())
    {
    }

    // Listings still waiting at the gate could never end, so it is opened first. The workers must
    // be gone before the members are destroyed, because their results come back through hooks that
    // use those members. After ten seconds the run is aborted instead of going on with a worker
    // alive.
    ~DisplayedPanes()
    {
        gate->open();
        if (!QTest::qWaitFor([&] { return listings.workers().isEmpty(); }, 10000))
            qFatal("the listings did not end");
    }

    // Stands in for the window. Most hooks record their arguments for the tests, but set_location
    // really moves the pane and gives it a fresh request id, so a result for the request before
    // the move is no longer current. An id other than the built-in cloud's resolves to the local
    // drive.
    cvn::ListingDisplayHooks hooks()
    {
        return {.pane = [this](PaneId id) -> cvn::ExplorerPane& { return pane(id); },
                .closing = [this] { return closing; },
                .show_listing_status = [this](PaneId, const QString& text,
                                              cvn::ui::StatusKind kind) { statuses.append({text, kind}); },
                .show_notice = [this](const QString& text, cvn::ui::StatusKind kind) { notices.append({text, kind}); },
                .location = [this](const QString& id) { return id == cvn::CLOUD_ID ? cloud : local; },
                .set_location = [this](PaneId id,
                                       const cvn::Location& to) { pane(id).show_location(to, listings.next_request_id()); },
                .offline_backup = [this]() -> const std::optional<cvn::Location>& { return backup; },
                .cloud_configured = [] { return true; },
                .set_cloud_status = [this](const QString& status) { cloud_status = status; },
                .disconnected = [](const cvn::Location&) { return false; },
                .set_connection_status = [this](const QString& connection_id,
                                                const QString& status) { connection_statuses[connection_id] = status; },
                .set_unavailable =
                    [this](const QString& id, bool mark) {
                        // Read before the set changes, because the answer is whether the mark
                        // changed. Marking an unmarked id gives true; marking it a second time
                        // gives false.
                        const bool had = unavailable.contains(id);
                        if (mark)
                            unavailable.insert(id);
                        else
                            unavailable.remove(id);
                        return had != mark;
                    },
                .sync_selectors = [this] { ++selector_syncs; },
                .update_location_dialogs = [] {},
                .show_retry_cloud = [this](bool visible) { retry_cloud_shown = visible; },
                .drop_pending_restore = [](PaneId) {}};
    }

    // The slot must follow the same order as pane(): 0 for the left, 1 for the right. A mismatch
    // would give a pane the other side's widgets.
    cvn::PaneWidgets widgets(int slot)
    {
        cvn::PaneWidgets built;
        built.table = &tables[slot];
        built.search = &searches[slot];
        built.path_label = &path_labels[slot];
        built.up = &up_buttons[slot];
        return built;
    }

    cvn::ExplorerPane& pane(PaneId id) { return *panes[id == LEFT ? 0 : 1]; }
    cvn::ui::DraggableTableWidget& table(PaneId id) { return *pane(id).table(); }

    // The pane waits for a new request, as when a listing starts, at `path`.
    qint64 await(PaneId id, const QString& path = {})
    {
        // Puts the pane in the state of a running listing: path set, table disabled, new request
        // awaited. The disabled table matters, since tests tell an accepted result by its being
        // enabled again. The returned id is the one a result must carry to be current.
        pane(id).state().path = path;
        table(id).setEnabled(false);
        return listings.begin(id);
    }

    // Runs the event loop while it waits and returns false after ten seconds. It covers the
    // workers only; rows may still be on their way into the table, which rows_applied tells.
    bool listings_ended() { return QTest::qWaitFor([&] { return listings.workers().isEmpty(); }, 10000); }

    // Has to come before local, whose initialiser creates the "drive" folder in it. Being first,
    // it is also destroyed last, after all that may still refer to its folders.
    cvn::test::TempTree tree;
    const cvn::Location local;
    const cvn::Location cloud;
    // The offline_backup hook returns a reference to this member, so a test can set it after
    // construction and the display sees the new value.
    std::optional<cvn::Location> backup;
    // Declared before providers, which is built from this gate's factory.
    std::shared_ptr<cvn::test::ListingGate> gate = cvn::test::ListingGate::create();
    const cvn::ProviderFactory providers{{}, {}, gate->factory()};
    std::array<cvn::ui::DraggableTableWidget, 2> tables{cvn::ui::DraggableTableWidget(LEFT),
                                                        cvn::ui::DraggableTableWidget(RIGHT)};
    std::array<QLineEdit, 2> searches;
    std::array<cvn::ui::ElidedPathLabel, 2> path_labels;
    std::array<QPushButton, 2> up_buttons;
    // Declared after the tables, search boxes, labels and buttons, whose addresses widgets() hands
    // to the panes, so the panes go first at destruction.
    std::array<std::unique_ptr<cvn::ExplorerPane>, 2> panes;
    bool closing = false;
    QList<Status> statuses;
    QList<Status> notices;
    QString cloud_status;
    QMap<QString, QString> connection_statuses;
    QSet<QString> unavailable;
    int selector_syncs = 0;
    bool retry_cloud_shown = false;
    cvn::PaneListings listings;
    cvn::FileTypeLabels labels;
    cvn::ui::FileTypeCells type_cells;
    // Declared last because it is built from listings, labels and type_cells; it is therefore the
    // first to be destroyed, while those still exist.
    cvn::ListingDisplay display;
};

}  // namespace

class TestListingDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The shared cases must supply the columns fetched below: request_offset, path, closing and
    // shown.
    void only_the_current_result_reaches_its_pane_data() { cvn::test::add_current_listing_cases(); }

    void only_the_current_result_reaches_its_pane()
    {
        QFETCH(int, request_offset);
        QFETCH(QString, path);
        QFETCH(bool, closing);
        QFETCH(bool, shown);
        DisplayedPanes d;
        const qint64 current = d.await(LEFT);
        d.closing = closing;

        // Hands the result over directly, with no worker involved. An offset of 0 makes it the
        // awaited request; another offset makes it the result of a different one.
        d.display.listing_done(LEFT, path, current + request_offset, true,
                               QVariant::fromValue(QList<ProviderItem>{file("b.txt"), file("a.txt")}));
        // Rows can reach the table after listing_done has returned, so the counts are read only
        // once none are pending. This must also hold when the result was dropped.
        QVERIFY(QTest::qWaitFor([&] { return d.listings.rows_applied(LEFT); }, 5000));
        QCOMPARE(d.table(LEFT).rowCount(), shown ? 2 : 0);
        // await() disabled the table, so a dropped result has to leave it disabled: the listing
        // really awaited is still due.
        QCOMPARE(d.table(LEFT).isEnabled(), shown);
        QCOMPARE(d.statuses.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(d.statuses[0].text, QStringLiteral("2 items in '%1'").arg(d.local.root() + '/'));
            QCOMPARE(d.table(LEFT).item(0, cvn::SIZE_COLUMN)->text(), QStringLiteral("10.0 B"));
            QVERIFY(d.table(LEFT).sorting_on());
        }
        QCOMPARE(d.table(RIGHT).rowCount(), 0);
    }

    void a_failed_listing_says_why_data()
    {
        QTest::addColumn<bool>("connection");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("page_first");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("empty_message");
        QTest::addColumn<bool>("marked_unavailable");
        const QString unavailable = QStringLiteral("This location is currently unavailable.");
        const QString unavailable_table =
            QStringLiteral("This location is currently unavailable. Try Refresh or Settings → Locations.");
        // The status line gets the short text, while the empty table adds what to try next. This
        // is the one case here that marks the location unavailable.
        QTest::newRow("a local root gone") << false << int(Kind::unavailable) << false << unavailable
                                           << unavailable_table << true;
        // The location is there: it is the folder that cannot be read.
        const QString unreadable = QStringLiteral("This folder could not be read: the failure");
        QTest::newRow("a local folder unreadable names its failure")
            << false << int(Kind::message) << false << unreadable << unreadable << false;
        QTest::newRow("a failure after a page shows none of it")
            << false << int(Kind::message) << true << unreadable << unreadable << false;
        QTest::newRow("a named connection names the built-in service")
            << true << int(Kind::connection_error) << false
            << QStringLiteral("Halvorn listing failed; no live cloud contents shown.")
            << QStringLiteral("Could not load Work S3: the failure") << false;
    }

    void a_failed_listing_says_why()
    {
        QFETCH(bool, connection);
        QFETCH(int, kind);
        QFETCH(bool, page_first);
        DisplayedPanes d;
        const cvn::Location work(cvn::connection_location_id("work"), "Work S3", cvn::CLOUD_BACKEND, "work");
        // The id 0 is only a filler: await() begins a new request right after. The order matters,
        // since show_location would replace the path and request id that await() sets.
        if (connection)
            d.pane(LEFT).show_location(work, 0);
        const qint64 request = d.await(LEFT);
        if (page_first) {
            d.listings.rows_arrived(LEFT, QString(), request, {file("early.txt")});
            // The early row must really be in the table before the failure comes; otherwise the
            // check for zero rows would pass with nothing to remove.
            QVERIFY(QTest::qWaitFor([&] { return d.table(LEFT).rowCount() == 1; }, 5000));
        }

        // Each case carries "Auth failed", also those on the local drive, so the check on
        // connection_statuses shows that only a named connection has it recorded.
        d.display.listing_done(LEFT, QString(), request, false,
                               failure(Kind(kind), QStringLiteral("the failure"), QStringLiteral("Auth failed")));
        QFETCH(QString, status);
        QFETCH(QString, empty_message);
        QFETCH(bool, marked_unavailable);
        QCOMPARE(d.statuses.size(), 1);
        QCOMPARE(d.statuses[0].text, status);
        QCOMPARE(d.statuses[0].kind, cvn::ui::StatusKind::failure);
        QCOMPARE(d.table(LEFT).empty_message(), empty_message);
        QVERIFY(d.table(LEFT).isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return d.listings.rows_applied(LEFT); }, 5000));
        QCOMPARE(d.table(LEFT).rowCount(), 0);
        QCOMPARE(d.unavailable.contains(d.pane(LEFT).state().location.id()), marked_unavailable);
        // The mark is new in this fixture, so the set_unavailable hook reports a change, and one
        // sync of the selectors is expected for it; without a mark there is none.
        QCOMPARE(d.selector_syncs, marked_unavailable ? 1 : 0);
        // QMap::value gives an empty string for a missing key, so the local cases expect that
        // nothing was stored for "work".
        QCOMPARE(d.connection_statuses.value("work"), connection ? QStringLiteral("Auth failed") : QString());
        // The pane stays where it failed. Only the built-in cloud moves a pane elsewhere, as the
        // fallback test below shows.
        QCOMPARE(d.pane(LEFT).state().location, connection ? work : d.local);
    }

    void a_missing_saved_cloud_folder_keeps_the_pane_there()
    {
        DisplayedPanes d;
        const qint64 request = d.await(RIGHT, "albums/2020");
        const QString gone = QStringLiteral("Saved Halvorn folder is unavailable or was moved.");
        d.display.listing_done(RIGHT, "albums/2020", request, false, failure(Kind::missing_saved_folder, gone));
        QCOMPARE(d.statuses.size(), 1);
        QCOMPARE(d.statuses[0].text, gone);
        QCOMPARE(d.table(RIGHT).empty_message(), gone);
        QCOMPARE(d.pane(RIGHT).state().location, d.cloud);
        // The path is kept along with the location, so the pane still names the folder that was
        // not found and does not drop to the cloud's root.
        QCOMPARE(d.pane(RIGHT).state().path, QStringLiteral("albums/2020"));
        // The service answered, so the cloud itself is available.
        QCOMPARE(d.cloud_status, QStringLiteral("Available"));
        QVERIFY(!d.unavailable.contains(cvn::CLOUD_ID));
    }

    void the_cloud_falls_back_when_it_fails_data()
    {
        QTest::addColumn<PaneId>("pane");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("notice");
        // The backup needs three things together: the right pane, a backup that is set, and an
        // offline failure. Each row after this one takes away one of them and ends on the local
        // drive.
        QTest::newRow("unreachable in the right pane, a backup set")
            << RIGHT << true << int(Kind::offline)
            << "Halvorn could not be reached: timed out — showing the local offline backup; it may be incomplete.";
        QTest::newRow("unreachable without a backup")
            << RIGHT << false << int(Kind::offline)
            << "Halvorn could not be reached: timed out — showing the local drive instead.";
        QTest::newRow("unreachable in the left pane")
            << LEFT << true << int(Kind::offline)
            << "Halvorn could not be reached: timed out — showing the local drive instead.";
        QTest::newRow("any other failure")
            << RIGHT << true << int(Kind::message)
            << "Halvorn listing failed: timed out — showing the local drive instead.";
    }

    void the_cloud_falls_back_when_it_fails()
    {
        QFETCH(PaneId, pane);
        QFETCH(bool, backup);
        QFETCH(int, kind);
        QFETCH(QString, notice);
        DisplayedPanes d;
        // The file lies at the same relative path as the cloud folder that fails, photos/2026, so
        // the relisted backup has a row whose tooltip can be checked.
        d.tree.make_file("backup/photos/2026/beach.jpg");
        if (backup)
            d.backup = cvn::Location("manual:backup", "Backup", cvn::LOCAL_BACKEND, d.tree.path("backup"));
        // The left pane starts on the local drive, so it is moved to the cloud first; both sides
        // then fail from the same place.
        d.pane(pane).show_location(d.cloud, 0);
        const qint64 request = d.await(pane, "photos/2026");

        d.display.listing_done(pane, "photos/2026", request, false, failure(Kind(kind), "timed out"));
        QCOMPARE(d.cloud_status, QStringLiteral("Unavailable"));
        QVERIFY(d.unavailable.contains(cvn::CLOUD_ID));
        // The move took a new request id, so a late result of the failed cloud listing cannot be
        // taken for the fallback's own.
        QVERIFY(d.pane(pane).request_id() > request);
        const cvn::PaneState& state = d.pane(pane).state();
        // Restates the three conditions of the data rows; the checks for where the pane ends up
        // and how loudly it says so follow from it.
        const bool to_backup = backup && pane == RIGHT && kind == int(Kind::offline);
        if (to_backup) {
            // The backup at the same folder, said so at once.
            QCOMPARE(state.location, *d.backup);
            QCOMPARE(state.path, QStringLiteral("photos/2026"));
            QVERIFY(d.retry_cloud_shown);
            QCOMPARE(d.statuses.last().text,
                     QStringLiteral("Halvorn connection failed. Showing local offline backup; it may be incomplete."));
            QCOMPARE(d.statuses.last().kind, cvn::ui::StatusKind::warning);
        } else {
            QCOMPARE(state.location, d.local);
            QCOMPARE(state.path, QString());
            // The cloud folder has to be remembered after the move, because show_location forgets
            // it. It is offered only at the drive's root, hence the empty path checked above.
            QCOMPARE(d.pane(pane).cloud_fallback_path(), std::optional<QString>("photos/2026"));
        }

        // The relisting's end: the failure's text in place of its count.
        d.gate->open();
        // Two waits are needed: first for the worker to end, then for its rows to be in the table.
        // The item read further down would be missing without the second.
        QVERIFY(d.listings_ended());
        QTRY_VERIFY(d.listings.rows_applied(pane));
        // A backup is a warning: it names the failure and may be incomplete.
        QCOMPARE(d.notices.size(), 1);
        QCOMPARE(d.notices[0].text, notice);
        QCOMPARE(d.notices[0].kind, to_backup ? cvn::ui::StatusKind::warning : cvn::ui::StatusKind::failure);
        // A listing that succeeds normally reports its count, as in "2 items in '…'". Finding " in
        // '" in the last status would mean that the relisting had written over the failure.
        QVERIFY(!d.statuses.last().text.contains(QStringLiteral(" in '")));
        QVERIFY(!d.statuses.last().text.contains(QStringLiteral("cached")));
        if (to_backup)
            QCOMPARE(d.table(pane).item(0, cvn::NAME_COLUMN)->toolTip(),
                     QStringLiteral("Local offline backup copy (may be incomplete)\n%1/photos/2026/beach.jpg")
                         .arg(d.tree.path("backup")));
    }

    // A cloud key "a/../x" lists a folder "..": it must not read as the way up.
    void a_dot_name_is_not_drawn_as_a_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warned");
        QTest::newRow("parent step") << ".." << "⚠ .." << true;
        QTest::newRow("current step") << "." << "⚠ ." << true;
        // Only a name that is exactly "." or ".." is marked; leading dots in a longer name keep
        // the folder icon.
        QTest::newRow("control: dots within a name") << "..a" << "📁 ..a" << false;
    }

    void a_dot_name_is_not_drawn_as_a_folder()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, warned);
        DisplayedPanes d;
        ProviderItem item;
        item.name = name;
        item.is_dir = true;
        item.path = QStringLiteral("photos/") + name;
        // The row has to exist first: fill_row is given a row number and puts its cells there.
        d.table(RIGHT).insertRow(0);

        d.display.fill_row(RIGHT, 0, item);
        const QTableWidgetItem* cell = d.table(RIGHT).item(0, cvn::NAME_COLUMN);
        QCOMPARE(cell->text(), text);
        // The warning sign or icon is in the shown text only. Code that needs the real name must
        // read NAME_ROLE: for the first row the text is "⚠ .." and the role still "..".
        QCOMPARE(cell->data(cvn::NAME_ROLE).toString(), name);
        QCOMPARE(cell->toolTip().contains(QStringLiteral("Not a parent folder")), warned);
    }

    void format_size_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero is shown as a dash, not as "0.0 B".
        QTest::newRow("nothing") << qint64(0) << "-";
        QTest::newRow("one byte") << qint64(1) << "1.0 B";
        QTest::newRow("just under a kilobyte") << qint64(1023) << "1023.0 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
        // 1048575 / 1024 is about 1023.999, still below 1024, so the unit stays KB; rounding to
        // one decimal then gives 1024.0. Rounding before the choice of unit would give "1.0 MB".
        QTest::newRow("unit chosen before rounding") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("three and a half gigabytes") << qint64(3758096384) << "3.5 GB";
        // The cast comes before the shift because shifting a 32-bit int by 40 is undefined.
        QTest::newRow("one terabyte") << (qint64(1) << 40) << "1.0 TB";
        // TB is the largest unit: 2^52 / 2^40 = 4096 stays in TB although it is past 1024.
        QTest::newRow("terabytes beyond") << (qint64(1) << 52) << "4096.0 TB";
    }

    void format_size()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(cvn::ListingDisplay::format_size(bytes), text);
    }
};

CVN_TEST_MAIN(TestListingDisplay)
#include "tst_listing_display.moc"
