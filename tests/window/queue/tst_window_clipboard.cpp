// The window's clipboard on a pane of its own: copy and cut take the
// selection with the pane's folder, a paste takes a copy again and again but a
// cut once, and every refusal leaves the earlier entry as it was.
#include "window/queue/window_clipboard.h"

#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/test_main.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/pane_rows.h"

#include <QItemSelectionModel>
#include <QTableWidgetItem>

#include <array>

using namespace cvn;

namespace {

const Location LOCAL_DISK(QStringLiteral("local"), QStringLiteral("Local Drive"), QStringLiteral("local"),
                          QStringLiteral("/"));
const Location CLOUD_DRIVE(QStringLiteral("cloud"), QStringLiteral("Halvorn"), QStringLiteral("cloud"),
                           QStringLiteral("user"));
const Location CONNECTION(QStringLiteral("connection:1234"), QStringLiteral("Backups"), QStringLiteral("cloud"),
                          QStringLiteral("connection:1234"));
const Location ALL_BUCKETS(QStringLiteral("connection:5678"), QStringLiteral("Every bucket"), QStringLiteral("cloud"),
                           QStringLiteral("connection:5678"));

// One pane with a table of rows to select, and the clipboard whose refusals
// are recorded.
struct ClipboardFixture {
    explicit ClipboardFixture(const Location& location = LOCAL_DISK, const QString& path = QStringLiteral("docs"))
        : pane(PaneId::Left, widgets(), location)
    {
        pane.state().path = path;
        table.setColumnCount(1);
    }

    PaneWidgets widgets()
    {
        PaneWidgets made;
        made.table = &table;
        return made;
    }

    // A selected row; `path` is its own path, as search results carry one.
    void add_row(const QString& name, bool is_dir = false, const QString& path = {}, bool name_not_text = false)
    {
        const int row = table.rowCount();
        table.insertRow(row);
        auto* first = new QTableWidgetItem(name);
        first->setData(NAME_ROLE, name);
        first->setData(USER_ROLE, is_dir);
        first->setData(PATH_ROLE, path);
        first->setData(NAME_NOT_TEXT_ROLE, name_not_text);
        table.setItem(row, NAME_COLUMN, first);
        table.selectionModel()->select(table.model()->index(row, NAME_COLUMN), QItemSelectionModel::Select);
    }

    void show_search_results() { pane.state().search_query = QStringLiteral("report"); }

    ui::DraggableTableWidget table{PaneId::Left};
    ExplorerPane pane;
    QStringList said;
    // The built-in drive's and the all-buckets connection's roots hold buckets.
    WindowClipboard clipboard{[this](const QString& text) { said.append(text); },
                              [](const FolderSnapshot& folder) {
                                  return folder.path().isEmpty()
                                      && (folder.location() == CLOUD_DRIVE || folder.location() == ALL_BUCKETS);
                              }};
};

QStringList names_of(const ClipboardEntry& entry)
{
    QStringList names;
    for (const TransferItem& item : entry.items)
        names.append(item.name + (item.is_dir ? QStringLiteral("/") : QString()));
    return names;
}

}  // namespace

class TestWindowClipboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_copy_stays_for_every_paste_and_a_cut_for_one()
    {
        ClipboardFixture fixture;
        fixture.add_row(QStringLiteral("a.txt"));
        fixture.add_row(QStringLiteral("data"), true);
        fixture.clipboard.copy(fixture.pane);
        QVERIFY(fixture.clipboard.entry());
        const ClipboardEntry copied = *fixture.clipboard.entry();
        QCOMPARE(copied.operation, TransferOperation::copy);
        QCOMPARE(copied.pane, QStringLiteral("left"));
        QCOMPARE(names_of(copied), (QStringList{"a.txt", "data/"}));
        QCOMPARE(copied.source, FolderSnapshot(LOCAL_DISK, QStringLiteral("docs")));

        // The pane moves on; the entry keeps the folder it was taken from.
        fixture.pane.state().path = QStringLiteral("elsewhere");
        for (int paste = 0; paste < 2; ++paste) {
            const std::optional<ClipboardEntry> pasted = fixture.clipboard.take_for_paste(fixture.pane, false);
            QVERIFY(pasted);
            QCOMPARE(pasted->items, copied.items);
            QCOMPARE(pasted->source, copied.source);
        }

        fixture.clipboard.cut(fixture.pane);
        QCOMPARE(fixture.clipboard.entry()->operation, TransferOperation::cut);
        QCOMPARE(fixture.clipboard.entry()->source, FolderSnapshot(LOCAL_DISK, QStringLiteral("elsewhere")));
        const std::optional<ClipboardEntry> pasted = fixture.clipboard.take_for_paste(fixture.pane, false);
        QVERIFY(pasted && pasted->operation == TransferOperation::cut);
        QVERIFY(!fixture.clipboard.entry());
        QVERIFY(!fixture.clipboard.take_for_paste(fixture.pane, false));
        QVERIFY(fixture.said.isEmpty());
    }

    void nothing_selected_leaves_the_entry()
    {
        ClipboardFixture fixture;
        fixture.add_row(QStringLiteral("a.txt"));
        fixture.clipboard.copy(fixture.pane);
        fixture.table.clearSelection();
        fixture.clipboard.cut(fixture.pane);
        QVERIFY(fixture.clipboard.entry());
        QCOMPARE(fixture.clipboard.entry()->operation, TransferOperation::copy);
        QCOMPARE(names_of(*fixture.clipboard.entry()), QStringList{"a.txt"});
        QVERIFY(fixture.said.isEmpty());
    }

    // A search result's own path becomes its source path.
    void search_results_carry_their_checked_paths()
    {
        ClipboardFixture fixture;
        fixture.show_search_results();
        fixture.add_row(QStringLiteral("a.txt"), false, QStringLiteral("docs\\one\\a.txt"));
        fixture.clipboard.copy(fixture.pane);
        QVERIFY(fixture.clipboard.entry());
        QCOMPARE(fixture.clipboard.entry()->items.at(0).source_path, QStringLiteral("docs/one/a.txt"));
    }

    void refusals_empty_the_clipboard_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("not_text");
        QTest::addColumn<QString>("refusal");
        enum { LOCAL, CLOUD, CONNECTION_ROOT, ALL_BUCKETS_ROOT };
        QTest::newRow("buckets at the cloud drive's top level")
            << int(CLOUD) << false << "" << false << "Buckets cannot be moved from the cloud pane.";
        QTest::newRow("buckets at an all-buckets connection's root")
            << int(ALL_BUCKETS_ROOT) << false << "" << false << "Buckets cannot be moved from the cloud pane.";
        QTest::newRow("a name that is not text")
            << int(LOCAL) << false << "" << true << QString::fromUtf8(NAME_NOT_TEXT_REFUSAL).arg("item");
        QTest::newRow("a search result without a valid path")
            << int(LOCAL) << true << "one/../item" << false
            << "This search result has no valid source path. Refresh the search and try again.";
        // Controls: the same cut where it is allowed.
        QTest::newRow("search results found at the cloud drive's top level")
            << int(CLOUD) << true << "bucket/item" << false << "";
        QTest::newRow("a connection's root") << int(CONNECTION_ROOT) << false << "" << false << "";
    }

    void refusals_empty_the_clipboard()
    {
        QFETCH(int, place);
        QFETCH(bool, search);
        QFETCH(QString, path);
        QFETCH(bool, not_text);
        QFETCH(QString, refusal);
        const Location location = std::array{LOCAL_DISK, CLOUD_DRIVE, CONNECTION, ALL_BUCKETS}[place];
        ClipboardFixture fixture(location, QString());
        fixture.add_row(QStringLiteral("earlier.txt"));
        fixture.clipboard.copy(fixture.pane);
        fixture.table.clearSelection();
        if (search)
            fixture.show_search_results();
        fixture.add_row(QStringLiteral("item"), false, path, not_text);

        fixture.clipboard.cut(fixture.pane);

        if (refusal.isEmpty()) {
            QVERIFY(fixture.said.isEmpty());
            QVERIFY(fixture.clipboard.entry());
            QCOMPARE(fixture.clipboard.entry()->operation, TransferOperation::cut);
            QCOMPARE(names_of(*fixture.clipboard.entry()), QStringList{"item"});
        } else {
            // The earlier copy is gone too: a paste now brings nothing.
            QCOMPARE(fixture.said, QStringList{refusal + " The clipboard is now empty."});
            QVERIFY(!fixture.clipboard.entry());
            QVERIFY(!fixture.clipboard.take_for_paste(fixture.pane, false));
        }
    }

    // Search results are no folder to paste into, unless the paste names one;
    // the refused paste keeps even a cut.
    void a_paste_into_search_results_needs_a_folder()
    {
        ClipboardFixture fixture;
        fixture.add_row(QStringLiteral("a.txt"));
        fixture.clipboard.cut(fixture.pane);
        fixture.show_search_results();

        QVERIFY(!fixture.clipboard.take_for_paste(fixture.pane, false));
        QCOMPARE(fixture.said, QStringList{"Clear search or open a folder before pasting"});
        QVERIFY(fixture.clipboard.entry());

        QVERIFY(fixture.clipboard.take_for_paste(fixture.pane, true));
        QVERIFY(!fixture.clipboard.entry());
    }
};

CVN_TEST_MAIN(TestWindowClipboard)
#include "tst_window_clipboard.moc"
