// The pane drags and drops on their own, over two pane tables and hook stubs:
// the drop a drag holds back, the payload trusted only from its own drag, the
// folder a drop lands in, the badge text and the refusals said in the status.
#include "window/drop/pane_drag_drop.h"

#include "cvn/locations.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_table_host.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/panes/explorer_pane.h"

#include <QDrag>
#include <QMimeData>
#include <QTableWidgetItem>

#include <functional>
#include <memory>

using namespace cvn;

namespace {

// Decoded once from the UTF-8 constant, so the recorded status text can be compared as QString
// against QString.
const QString NO_SOURCES = QString::fromUtf8(DROP_NO_SOURCES);

// One recorded call of the start_transfer hook. The items are reduced to their names; everything
// else is kept by value, so a test can examine it long after the call has returned.
struct Transfer {
    std::optional<PaneId> source_pane;
    PaneId target_pane;
    QStringList names;
    TransferOperation operation;
    FolderSnapshot source;
    FolderSnapshot destination;
};

// One recorded call of the show_status hook, in the order the refusals were reported.
struct Status {
    QString text;
    ui::StatusKind kind;
};

// Two pane tables on one local folder ("src" on the left, "dst" on the
// right, both on disk: a dragged item must exist), each with a folder row
// "one", a file row "two.txt" and a ".." row; the drags run `during` while
// they last.
class DragPanes : public DropHost {
public:
    // The initialiser list takes the root from tree_.path(), registers it, and gives both panes
    // the Location that add() returned. Each pane also gets the address of its own table, so the
    // members must be declared in the order they depend on each other.
    DragPanes()
        : registry_(QStringLiteral("me")),
          location_(registry_.add(Location(QStringLiteral("manual:tree"), QStringLiteral("Tree"),
                                           QLatin1String(LOCAL_BACKEND), tree_.path()))),
          left_(PaneId::Left, {.table = &left_table_}, location_),
          right_(PaneId::Right, {.table = &right_table_}, location_)
    {
        // Dragged items must exist on disk, so "src" is filled completely. The right table also
        // shows a "two.txt" row, but no file stands behind it, because the tests use that row only
        // as a drop position.
        for (const char* folder : {"src/one", "dst/one"})
            tree_.make_folder(QString::fromLatin1(folder));
        tree_.make_file(QStringLiteral("src/two.txt"), "2");
        // Pane paths are relative to the location's root, which is why folder("dst") can later be
        // compared with a drop's destination.
        left_.state().path = QStringLiteral("src");
        right_.state().path = QStringLiteral("dst");
        for (ui::DraggableTableWidget* table : {&left_table_, &right_table_}) {
            add_row(*table, QStringLiteral("one"), true);
            add_row(*table, QStringLiteral("two.txt"), false);
            // The ".." row carries the same folder flag as "one", so a drop on it cannot be told
            // from a real folder by the flag alone.
            add_row(*table, QStringLiteral(".."), true);
            // The size and show() give the rows a layout; row_centre() needs real rectangles to
            // return a point that lies on the row.
            table->resize(900, 400);
            table->show();
        }
        // Created in the constructor body, after the tables and panes its hooks reach through
        // `this` have been built.
        drops = std::make_unique<PaneDragDrop>(
            *this,
            [this](QDrag& drag) {
                // This callback takes the place of the blocking drag loop. It returns as soon as
                // `during` has run, so whatever `during` does happens while the drag still counts
                // as running, with the mime data and source widget of the real QDrag.
                ++drags_run;
                if (during)
                    during(*drag.mimeData(), drag.source());
            },
            PaneDragDropHooks{
                .pane = [this](PaneId id) -> const ExplorerPane& { return id == PaneId::Left ? left_ : right_; },
                .show_status = [this](const QString& text, ui::StatusKind kind) { statuses.append({text, kind}); },
                .start_transfer =
                    [this](std::optional<PaneId> source_pane, PaneId target_pane, const QList<TransferItem>& items,
                           TransferOperation operation, const FolderSnapshot& source,
                           const FolderSnapshot& destination) {
                        // Names are enough to tell which rows were sent, and spare the tests from
                        // building whole TransferItem values.
                        QStringList names;
                        for (const TransferItem& item : items)
                            names.append(item.name);
                        transfers.append({source_pane, target_pane, names, operation, source, destination});
                    },
                .drop_target = [](const FolderSnapshot&) { return DropTarget{}; },
                .drag_ended = [this] { ++drags_ended; },
                .closed = [this] { return closed; }});
    }

    // Both tables show local folders here, whatever the two accessors are called. What matters is
    // that their addresses are the ones a payload's source widget is compared with.
    const ui::DraggableTableWidget* local_list() const override { return &left_table_; }
    const ui::DraggableTableWidget* cloud_list() const override { return &right_table_; }
    const LocationRegistry& locations() const override { return registry_; }

    ui::DraggableTableWidget& table(PaneId pane) { return pane == PaneId::Left ? left_table_ : right_table_; }
    // The centre of the row named `name`, in viewport coordinates.
    QPoint row_centre(PaneId pane, const QString& name)
    {
        // Rows are matched by NAME_ROLE, not by the text on display. An unknown name returns
        // QPoint(0, 0), which still reads as a position and not as "no position", so pass one of
        // the names the constructor added.
        ui::DraggableTableWidget& rows = table(pane);
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.item(row, NAME_COLUMN)->data(NAME_ROLE).toString() == name)
                return rows.visualItemRect(rows.item(row, NAME_COLUMN)).center();
        }
        return {};
    }
    // Drags the left pane's rows named `names`.
    void drag_left(const QStringList& names)
    {
        // A selection left from an earlier drag would otherwise join this one.
        left_table_.clearSelection();
        for (int row = 0; row < left_table_.rowCount(); ++row) {
            if (names.contains(left_table_.item(row, NAME_COLUMN)->data(NAME_ROLE).toString()))
                left_table_.selectRow(row);
        }
        // Returns after the drag callback has finished. A drop made in `during` has not become a
        // transfer yet; that takes a turn of the event loop.
        drops->start_custom_drag(left_table_);
    }
    // The path is relative to the shared location, and an empty one means its root.
    FolderSnapshot folder(const QString& path) const
    {
        return FolderSnapshot(location_, path);
    }

    // Set this before drag_left(). Left empty, the drag runs and ends with nothing dropped.
    std::function<void(const QMimeData& mime, QObject* source)> during;
    QList<Transfer> transfers;
    QList<Status> statuses;
    int drags_run = 0;
    int drags_ended = 0;
    // Read by the hook at the moment it is called, so a test can flip it in the middle of a drag.
    bool closed = false;
    std::unique_ptr<PaneDragDrop> drops;

private:
    // Only NAME_COLUMN receives an item, so helpers must not read other columns. Rows are
    // appended, which puts "one" at 0, "two.txt" at 1 and ".." at 2 in both tables.
    static void add_row(QTableWidget& table, const QString& name, bool folder)
    {
        const int row = table.rowCount();
        table.insertRow(row);
        auto* first = new QTableWidgetItem(name);
        first->setData(NAME_ROLE, name);
        first->setData(USER_ROLE, folder);
        table.setItem(row, NAME_COLUMN, first);
    }

    // C++ initialises members in declaration order, whatever the initialiser list says. The tree
    // must come before the registry and location that use its path, and the tables before the
    // panes that point at them.
    test::TempTree tree_;
    LocationRegistry registry_;
    const Location location_;
    ui::DraggableTableWidget left_table_{PaneId::Left};
    ui::DraggableTableWidget right_table_{PaneId::Right};
    ExplorerPane left_;
    ExplorerPane right_;
};

// The drag's mime data belongs to the QDrag and goes away with it. Copying the bytes format by
// format gives a payload that can be presented again once the drag is over.
std::unique_ptr<QMimeData> copy_of(const QMimeData& mime)
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : mime.formats())
        copy->setData(format, mime.data(format));
    return copy;
}

}  // namespace

// Each test builds its own DragPanes, so counters, statuses and held drops never carry over from
// one test or data row to the next.
class TestPaneDragDrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No modifier means copy and Ctrl means cut. In the closed row the operation is a filler,
    // because the test returns before comparing it.
    void a_drop_during_the_drag_runs_after_it_ends_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("closed_meanwhile");
        QTest::addColumn<bool>("transferred");
        QTest::addColumn<TransferOperation>("operation");
        QTest::newRow("copy") << Qt::KeyboardModifiers() << false << true << TransferOperation::copy;
        QTest::newRow("move with Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << false << true
                                        << TransferOperation::cut;
        QTest::newRow("window closed meanwhile") << Qt::KeyboardModifiers() << true << false
                                                 << TransferOperation::copy;
    }
    void a_drop_during_the_drag_runs_after_it_ends()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closed_meanwhile);
        QFETCH(bool, transferred);
        QFETCH(TransferOperation, operation);
        DragPanes panes;
        panes.during = [&](const QMimeData& mime, QObject* source) {
            // A QVERIFY that fails in this lambda leaves the lambda only; the test is marked as
            // failed, but the code after drag_left() still runs.
            QVERIFY(panes.drops->pane_drag_in_progress());
            QVERIFY(panes.drops->can_accept_pane_drop(PaneId::Right, mime, source, std::nullopt));
            // The drop arrives while the drag is running, so it must be held: pending is set and
            // no transfer has started.
            panes.drops->handle_pane_drop(PaneId::Right, mime, source, std::nullopt, modifiers);
            QVERIFY(panes.drops->has_pending_pane_drop());
            QVERIFY(panes.transfers.isEmpty());
            // Set after the drop was taken, so the closed row exercises the check made when the
            // held drop finally runs, not one made on arrival.
            panes.closed = closed_meanwhile;
        };
        panes.drag_left({QStringLiteral("two.txt")});
        QCOMPARE(panes.drags_run, 1);
        QVERIFY(!panes.drops->pane_drag_in_progress());
        // Pending is already cleared here although nothing was transferred. By now the drop waits
        // in the event loop, and processEvents() below lets it run.
        QVERIFY(!panes.drops->has_pending_pane_drop());
        QCOMPARE(panes.drags_ended, 1);
        QVERIFY(panes.transfers.isEmpty());

        QCoreApplication::processEvents();
        QCOMPARE(panes.transfers.size(), transferred ? 1 : 0);
        if (!transferred)
            return;
        const Transfer& transfer = panes.transfers.first();
        QCOMPARE(transfer.source_pane, std::optional<PaneId>(PaneId::Left));
        QCOMPARE(transfer.target_pane, PaneId::Right);
        QCOMPARE(transfer.names, QStringList({"two.txt"}));
        QCOMPARE(transfer.operation, operation);
        // The source snapshot is expected at the location's root, with an empty path, and not at
        // "src", the folder the left pane shows.
        QCOMPARE(transfer.source, panes.folder(QString()));
        QCOMPARE(transfer.destination, panes.folder(QStringLiteral("dst")));
        QVERIFY(panes.statuses.isEmpty());
    }

    // Any program can put the format on a drag: the payload counts only from
    // the table that names it, while that table's own drag runs.
    void a_pane_payload_is_trusted_only_from_its_own_running_drag()
    {
        DragPanes panes;
        std::unique_ptr<QMimeData> payload;
        panes.during = [&](const QMimeData& mime, QObject* source) {
            // Copied here because the original does not outlive the drag, and the checks further
            // down offer the same bytes again.
            payload = copy_of(mime);
            QCOMPARE(source, &panes.table(PaneId::Left));
            QVERIFY(panes.drops->can_accept_pane_drop(PaneId::Right, *payload, source, std::nullopt));
            // Same bytes, same running drag, but the wrong table as source: this and the handle
            // call after it are each refused with a status.
            QVERIFY(!panes.drops->can_accept_pane_drop(PaneId::Right, *payload, &panes.table(PaneId::Right),
                                                       std::nullopt));
            panes.drops->handle_pane_drop(PaneId::Right, *payload, &panes.table(PaneId::Right), std::nullopt, {});
            QVERIFY(!panes.drops->has_pending_pane_drop());
        };
        panes.drag_left({QStringLiteral("two.txt")});
        // Also proves that `during` ran; without it the next line would dereference null.
        QVERIFY(payload);
        // Table and payload are the pair accepted a moment ago. Only the end of the drag has
        // changed.
        QVERIFY(!panes.drops->can_accept_pane_drop(PaneId::Right, *payload, &panes.table(PaneId::Left),
                                                   std::nullopt));
        panes.drops->handle_pane_drop(PaneId::Right, *payload, &panes.table(PaneId::Left), std::nullopt, {});
        // Gives a wrongly queued transfer the chance to show up before the list is checked.
        QCoreApplication::processEvents();
        QVERIFY(panes.transfers.isEmpty());
        // Two refusals during the drag for the wrong table, then two after it for the right one,
        // one for each can_accept and handle call. The accepted check adds none.
        QCOMPARE(panes.statuses.size(), 4);
        for (const Status& status : panes.statuses) {
            QCOMPARE(status.text, NO_SOURCES);
            QCOMPARE(status.kind, ui::StatusKind::warning);
        }
    }

    // Only a real folder row redirects the drop, so "one" gives "dst/one". A file row, ".." and a
    // missing position all fall back to the pane's own folder, "dst".
    void a_drop_lands_in_the_folder_row_under_it_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("folder");
        QTest::newRow("folder row") << "one" << "dst/one";
        QTest::newRow("file row") << "two.txt" << "dst";
        QTest::newRow("dot-dot row") << ".." << "dst";
        QTest::newRow("no position") << QString() << "dst";
    }
    void a_drop_lands_in_the_folder_row_under_it()
    {
        QFETCH(QString, row);
        QFETCH(QString, folder);
        DragPanes panes;
        // An empty row name stands for a drop without a position, which is different from a
        // position that hits no row.
        const std::optional<QPoint> at =
            row.isEmpty() ? std::nullopt : std::optional<QPoint>(panes.row_centre(PaneId::Right, row));
        QCOMPARE(panes.drops->pane_drop_destination(PaneId::Right, at), panes.folder(folder));
    }

    // Within the pane a drag started in, only a folder row takes the drop,
    // and the badge names it.
    void the_drag_s_own_pane_takes_it_into_a_folder_row()
    {
        DragPanes panes;
        // The checks sit in a callback; if it were never called, the test would pass without
        // having checked anything.
        bool ran = false;
        panes.during = [&](const QMimeData& mime, QObject* source) {
            ran = true;
            const QPoint one = panes.row_centre(PaneId::Left, QStringLiteral("one"));
            QVERIFY(panes.drops->is_own_pane_drag(PaneId::Left, mime, source));
            QVERIFY(!panes.drops->is_own_pane_drag(PaneId::Right, mime, source));
            // Without a position the target would be the folder the item already lies in.
            QVERIFY(!panes.drops->can_accept_pane_drop(PaneId::Left, mime, source, std::nullopt));
            QCOMPARE(panes.statuses.last().text, QString::fromUtf8(DROP_OWN_FOLDER));
            QVERIFY(panes.drops->can_accept_pane_drop(PaneId::Left, mime, source, one));
            // The folder is named for the drag's own pane. Over the other pane the badge stays a
            // plain "DROP", even on a folder row of the same name.
            QCOMPARE(panes.drops->pane_drop_hint(PaneId::Left, mime, source, one),
                     QStringLiteral("DROP in the one folder"));
            QCOMPARE(panes.drops->pane_drop_hint(PaneId::Right, mime, source,
                                                 panes.row_centre(PaneId::Right, QStringLiteral("one"))),
                     QStringLiteral("DROP"));
        };
        panes.drag_left({QStringLiteral("two.txt")});
        QVERIFY(ran);
    }

    void unreadable_data_and_unnamed_rows_are_refused()
    {
        DragPanes panes;
        QMimeData garbled;
        garbled.setData(QString::fromLatin1(ui::PANE_ITEMS_MIME), "{not json");
        // Broken JSON gets its own message even with a null source, where a readable payload from
        // the wrong source gets the "no sources" text.
        QVERIFY(!panes.drops->can_accept_pane_drop(PaneId::Right, garbled, nullptr, std::nullopt));
        QCOMPARE(panes.statuses.last().text, QString::fromUtf8(DROP_UNREADABLE));
        panes.drops->handle_pane_drop(PaneId::Right, garbled, nullptr, std::nullopt, {});
        QVERIFY(panes.transfers.isEmpty());

        // Row 1 is "two.txt", by the order the constructor adds rows. The flag refuses the drag at
        // its start, so the drag callback is never reached and drags_run stays 0.
        panes.table(PaneId::Left).item(1, NAME_COLUMN)->setData(NAME_NOT_TEXT_ROLE, true);
        panes.drag_left({QStringLiteral("two.txt")});
        QCOMPARE(panes.drags_run, 0);
        QCOMPARE(panes.statuses.last().text, QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg("two.txt"));
        QCOMPARE(panes.statuses.last().kind, ui::StatusKind::warning);
    }

    // Another program's drag has no source pane of ours to refresh.
    void an_outside_drag_without_files_says_so_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("plain text") << "text/plain" << QByteArray("/etc/hosts");
        QTest::newRow("a URL list of comments only") << "text/uri-list" << QByteArray("# nothing\n\n");
    }

    void an_outside_drag_without_files_says_so()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, data);
        DragPanes panes;
        QMimeData outside;
        outside.setData(format, data);
        // A null source widget is how a drag from another program looks to the window.
        QVERIFY(!panes.drops->can_accept_pane_drop(PaneId::Right, outside, nullptr, std::nullopt));
        QCOMPARE(panes.statuses.last().text, QStringLiteral("Cannot drop: the drag holds no files or folders."));
        panes.drops->handle_pane_drop(PaneId::Right, outside, nullptr, std::nullopt, {});
        QVERIFY(panes.transfers.isEmpty());
    }
};

CVN_TEST_MAIN(TestPaneDragDrop)
#include "tst_pane_drag_drop.moc"
