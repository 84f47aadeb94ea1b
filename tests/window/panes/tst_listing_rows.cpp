// A pane table taking in a listing: pages in the order the service sends keys
// end in the listing order, times go to their rows, a large result goes in
// slices that leave the event loop free, and nothing of a listing that is no
// longer shown reaches the table.
#include "window/panes/listing_rows.h"

#include "cvn/listing_order.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_name_cell.h"
#include "support/fixtures/test_main.h"
#include "window/panes/pane_rows.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

using cvn::ProviderItem;
using cvn::RowTimes;

namespace {

ProviderItem item(const QString& name, bool folder = false)
{
    ProviderItem row;
    row.name = name;
    row.path = QStringLiteral("bkt/") + name + (folder ? QStringLiteral("/") : QString());
    row.is_dir = folder;
    row.modified = QStringLiteral("2024-01-01 08:00:00");
    return row;
}

// A table with the window's name cell and the two time cells.
struct Pane {
    cvn::ui::DraggableTableWidget table{cvn::PaneId::Right};
    qint64 shown_request = 1;
    cvn::ListingRows rows{&table,
                          [this](int row, const ProviderItem& listed) {
                              table.setItem(row, cvn::NAME_COLUMN,
                                            new cvn::ui::PaneNameCell(listed.name, listed.is_dir, listed.path));
                              table.setItem(row, cvn::CREATED_COLUMN, new QTableWidgetItem(cvn::shown_time(listed.created)));
                              table.setItem(row, cvn::MODIFIED_COLUMN, new QTableWidgetItem(cvn::shown_time(listed.modified)));
                          },
                          [this] { return shown_request; }};

    Pane() { rows.begin(shown_request); }

    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < table.rowCount(); ++row)
            shown.append(table.item(row, cvn::NAME_COLUMN)->data(cvn::NAME_ROLE).toString());
        return shown;
    }

    bool wait_idle() const
    {
        QElapsedTimer clock;
        clock.start();
        while (!rows.idle() && clock.elapsed() < 20000)
            QTest::qWait(1);
        return rows.idle();
    }
};

// The names of `items` as a provider lists them: read in key order, then
// sorted, equal names keeping that order.
QStringList in_listing_order(QList<ProviderItem> items)
{
    std::sort(items.begin(), items.end(), [](const ProviderItem& a, const ProviderItem& b) { return a.path < b.path; });
    std::stable_sort(items.begin(), items.end(), [](const ProviderItem& a, const ProviderItem& b) {
        return cvn::listed_before(a.is_dir, cvn::listing_name_key(a.name), b.is_dir, cvn::listing_name_key(b.name));
    });
    QStringList names;
    for (const ProviderItem& row : items)
        names.append(row.name);
    return names;
}

// Names sorted as the service sends keys: by their bytes.
QList<QList<ProviderItem>> pages_of(QList<ProviderItem> items, int page_size)
{
    std::sort(items.begin(), items.end(), [](const ProviderItem& a, const ProviderItem& b) { return a.path < b.path; });
    QList<QList<ProviderItem>> pages;
    for (qsizetype first = 0; first < items.size(); first += page_size)
        pages.append(items.mid(first, page_size));
    return pages;
}

}  // namespace

class TestListingRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pages_end_in_the_listing_order_data()
    {
        QTest::addColumn<QList<ProviderItem>>("items");
        QTest::addColumn<int>("page_size");
        QList<ProviderItem> cases;
        for (const char* name : {"b.txt", "A.txt", "a.txt", "C", "docs", "Zeta.txt", "beta", "alpha.txt", "Alpha.txt"})
            cases.append(item(QString::fromLatin1(name), QByteArray(name).count('.') == 0));
        QTest::newRow("one page") << cases << 100;
        QTest::newRow("a page per row") << cases << 1;
        QTest::newRow("pages of three") << cases << 3;
        QList<ProviderItem> many;
        for (int i = 0; i < 1200; ++i)
            many.append(item(QStringLiteral("%1ile-%2").arg(QChar(i % 3 ? u'F' : u'f')).arg(i, 4, 10, QChar(u'0'))
                                 + (i % 10 ? QStringLiteral(".txt") : QString()),
                             i % 10 == 0));
        QTest::newRow("mixed letter case in many pages") << many << 100;
    }
    void pages_end_in_the_listing_order()
    {
        QFETCH(QList<ProviderItem>, items);
        QFETCH(int, page_size);
        Pane pane;
        for (const QList<ProviderItem>& page : pages_of(items, page_size))
            pane.rows.add_page(page);
        QVERIFY(pane.rows.had_pages());
        bool done = false;
        pane.rows.finish(items, [&] { done = true; });
        QVERIFY(pane.wait_idle());
        QVERIFY(done);
        // finish() adds nothing more after pages.
        QCOMPARE(pane.names(), in_listing_order(items));
    }

    void times_go_to_their_rows()
    {
        Pane pane;
        pane.rows.add_page({item("b.txt"), item("a.txt"), item("folder", true)});
        QTableWidgetItem* untouched = pane.table.item(1, cvn::MODIFIED_COLUMN);
        pane.rows.add_times({{"bkt/b.txt", "2024-03-01 08:00:00", "2024-03-02 09:30:00"},
                             {"bkt/a.txt", "", "2024-01-01 08:00:00"},
                             {"bkt/folder/", "2024-05-05 10:00:00", "-"},
                             {"bkt/unknown.txt", "2024-05-05 10:00:00", "-"}});
        QVERIFY(pane.wait_idle());
        QCOMPARE(pane.names(), (QStringList{"folder", "a.txt", "b.txt"}));
        const auto cell = [&](int row, int column) { return pane.table.item(row, column)->text(); };
        QCOMPARE(cell(0, cvn::CREATED_COLUMN), QStringLiteral("2024-05-05 10:00:00"));
        QCOMPARE(cell(0, cvn::MODIFIED_COLUMN), QStringLiteral("-"));
        QCOMPARE(cell(1, cvn::CREATED_COLUMN), QStringLiteral("-"));
        QCOMPARE(cell(2, cvn::CREATED_COLUMN), QStringLiteral("2024-03-01 08:00:00"));
        QCOMPARE(cell(2, cvn::MODIFIED_COLUMN), QStringLiteral("2024-03-02 09:30:00"));
        // A cell whose text was right already is the same cell.
        QCOMPARE(pane.table.item(1, cvn::MODIFIED_COLUMN), untouched);
        // A row gets its times once; a second answer for it is not applied.
        pane.rows.add_times({{"bkt/b.txt", "2030-01-01 00:00:00", "2030-01-01 00:00:00"}});
        QVERIFY(pane.wait_idle());
        QCOMPARE(cell(2, cvn::CREATED_COLUMN), QStringLiteral("2024-03-01 08:00:00"));
    }

    // What was queued for a listing no longer shown is dropped, whether a new
    // listing began or the table moved on to another request.
    void nothing_of_a_listing_left_behind_reaches_the_table()
    {
        Pane pane;
        QList<ProviderItem> large;
        for (int i = 0; i < 50000; ++i)
            large.append(item(QStringLiteral("row-%1.txt").arg(i, 6, 10, QChar(u'0'))));
        bool done = false;
        pane.rows.finish(large, [&] { done = true; });
        QVERIFY2(pane.table.rowCount() < large.size(), "the whole result went in at once");
        pane.shown_request = 2;
        pane.table.setRowCount(0);
        QTest::qWait(50);
        QVERIFY(pane.rows.idle());
        QCOMPARE(pane.table.rowCount(), 0);
        QVERIFY(!done);

        pane.rows.begin(2);
        pane.rows.add_page({item("kept.txt")});
        pane.rows.begin(3);
        pane.shown_request = 3;
        pane.table.setRowCount(0);
        pane.rows.add_times({{"bkt/kept.txt", "2024-03-01 08:00:00", "-"}});
        QVERIFY(pane.wait_idle());
        QCOMPARE(pane.table.rowCount(), 0);
        QVERIFY(!pane.rows.had_pages());
    }

    // A large result goes in slices: the event loop runs between them, and no
    // slice holds it for long. The longest stall is printed for the record;
    // the bench measures it on an optimised build.
    void a_large_result_goes_in_slices()
    {
        constexpr int ROWS = 100000;
        Pane pane;
        QList<ProviderItem> large;
        for (int i = 0; i < ROWS; ++i)
            large.append(item(QStringLiteral("row-%1.txt").arg(i, 6, 10, QChar(u'0'))));
        QElapsedTimer clock;
        qint64 last_tick = 0;
        qint64 longest_ms = 0;
        int ticks = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest_ms = std::max(longest_ms, clock.elapsed() - last_tick);
            last_tick = clock.elapsed();
            ++ticks;
        });
        clock.start();
        tick.start();
        bool done = false;
        pane.rows.finish(large, [&] { done = true; });
        last_tick = clock.elapsed();
        QVERIFY(pane.wait_idle());
        QVERIFY(done);
        QCOMPARE(pane.table.rowCount(), ROWS);
        QCOMPARE(pane.table.item(ROWS - 1, cvn::NAME_COLUMN)->data(cvn::NAME_ROLE).toString(),
                 QStringLiteral("row-099999.txt"));
        qInfo("100,000 rows in %lld ms; longest event-loop stall %lld ms over %d ticks", clock.elapsed(), longest_ms,
              ticks);
        QVERIFY2(ticks > 10, "the event loop did not run during the fill");
        // Slices are cut at 25 ms of work; this allows for a sanitised build.
        QVERIFY2(longest_ms < 1000, qPrintable(QStringLiteral("a stall of %1 ms").arg(longest_ms)));
    }
};

CVN_TEST_MAIN(TestListingRows)
#include "tst_listing_rows.moc"
