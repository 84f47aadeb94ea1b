// A built-in cloud folder in the window while its listing comes in steps, on
// our own S3 test server: the rows show page by page while the HeadObjects
// are still held, the preserved times follow, and the end is the listing as
// a whole result would show it; a pane that moves on drops the rest and stops
// the HeadObjects; a refused HeadObject leaves the listed time, and a listing
// that fails midway takes the failed listing's road. Opened again, the folder
// asks only for what it cannot know unchanged.
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/process_status_label.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/builtin/row_heads.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/held_requests.h"
#include "support/s3/s3_test_server.h"

#include <QDeadlineTimer>

using cvn::test::CloudAccountServer;
using cvn::test::HeldRequests;
using cvn::test::S3Backend;
using cvn::test::TestWindow;

namespace {

constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
constexpr int FILES = 30;
constexpr int PAGE = 10;
const QString FOLDER = QStringLiteral("alpha/many");
const QString CREATED = QStringLiteral("2024-03-01 08:00:00");
const QString MODIFIED = QStringLiteral("2024-03-02 09:30:00");

// `FILES` files with preserved times, in both letter cases, and two folders.
struct Account {
    CloudAccountServer server{S3Backend::own, {"alpha"}};

    Account()
    {
        for (int i = 0; i < FILES; ++i) {
            const QString name = QStringLiteral("%1ile-%2.txt").arg(QChar(i % 2 ? u'F' : u'f')).arg(i, 2, 10, QChar(u'0'));
            server.put("alpha", QStringLiteral("many/") + name, "x",
                       {{"created", CREATED.toStdString()}, {"modified", MODIFIED.toStdString()}});
        }
        server.put("alpha", "many/docs/", {}, {{"created", CREATED.toStdString()}});
        server.put("alpha", "many/Music/song.mp3", "y");
        server.own()->set_page_size(PAGE);
    }

    // The whole listing as a plain call gives it.
    QList<cvn::ProviderItem> listing() const
    {
        cvn::CloudBucketsProvider provider(server.settings());
        return provider.list(FOLDER);
    }

    int heads() const
    {
        int count = 0;
        for (const auto& request : server.own()->requests())
            count += request.method == "HEAD";
        return count;
    }
};

// One row per line: name, created, modified, size (the type label may come
// later, from another thread).
QStringList table_rows(const cvn::ui::DraggableTableWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (const int column : {cvn::NAME_COLUMN, cvn::CREATED_COLUMN, cvn::MODIFIED_COLUMN, cvn::SIZE_COLUMN})
            cells.append(table->item(row, column)->text());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

QStringList names_of(const QList<cvn::ProviderItem>& items)
{
    QStringList names;
    for (const cvn::ProviderItem& item : items)
        names.append((item.is_dir ? QStringLiteral("📁 ") : QStringLiteral("📄 ")) + item.name);
    return names;
}

QStringList name_column(const cvn::ui::DraggableTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

QStringList column(const cvn::ui::DraggableTableWidget* table, int index)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells.append(table->item(row, index)->text());
    return cells;
}

cvn::test::WindowSetup setup_for(const Account& account)
{
    cvn::test::WindowSetup setup;
    setup.account = account.server.settings();
    return setup;
}

void open_folder(TestWindow& window)
{
    window->pane(RIGHT).state().path = FOLDER;
    window->refresh_pane(RIGHT);
}

}  // namespace

class TestWayfoldCloudPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_show_before_their_times()
    {
        Account account;
        const QList<cvn::ProviderItem> expected = account.listing();
        // The rows a whole result gives, in the same order and cells; in a
        // window of its own, as the next keeps the answers it was given.
        QStringList whole;
        {
            TestWindow first(setup_for(account));
            QVERIFY(first.settle());
            open_folder(first);
            QVERIFY(first.settle());
            whole = table_rows(first->table(RIGHT));
            QCOMPARE(name_column(first->table(RIGHT)), names_of(expected));
        }

        TestWindow window(setup_for(account));
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        QVERIFY(window.settle());
        HeldRequests heads(*account.server.own(), {.count = 1000, .method = "HEAD"});
        open_folder(window);
        QTRY_COMPARE_WITH_TIMEOUT(window->table(RIGHT)->rowCount(), FILES + 2, 20000);
        QVERIFY(heads.wait_for(cvn::HEAD_CONNECTIONS));
        // Every page in, in the listing order, no HeadObject answered yet.
        QCOMPARE(name_column(window->table(RIGHT)), names_of(expected));
        QVERIFY(window->table(RIGHT)->isEnabled());
        QCOMPARE(column(window->table(RIGHT), cvn::CREATED_COLUMN), QStringList(FILES + 2, QStringLiteral("-")));
        QVERIFY(!column(window->table(RIGHT), cvn::MODIFIED_COLUMN).contains(MODIFIED));
        QVERIFY(window->status_label->text().startsWith(QStringLiteral("Loading ")));
        QVERIFY(!window->table(RIGHT)->sorting_on());

        heads.release();
        QVERIFY(window.settle());
        QCOMPARE(table_rows(window->table(RIGHT)), whole);
        QCOMPARE(window->status_label->text(), QStringLiteral("%1 items in '/%2'").arg(FILES + 2).arg(FOLDER));
        QVERIFY(window->table(RIGHT)->sorting_on());
        QVERIFY(column(window->table(RIGHT), cvn::MODIFIED_COLUMN).contains(MODIFIED));
        QCOMPARE(column(window->table(RIGHT), cvn::CREATED_COLUMN).count(CREATED), FILES + 1);
    }

    // Opened again, a folder shows the same times, and only its folders are
    // asked for again: its files have not changed since.
    void a_folder_opened_again_asks_only_for_its_folders()
    {
        Account account;
        TestWindow window(setup_for(account));
        QVERIFY(window.settle());
        open_folder(window);
        QVERIFY(window.settle());
        const QStringList first = table_rows(window->table(RIGHT));
        QCOMPARE(column(window->table(RIGHT), cvn::CREATED_COLUMN).count(CREATED), FILES + 1);

        const int heads_before = account.heads();
        open_folder(window);
        QVERIFY(window.settle());
        QCOMPARE(table_rows(window->table(RIGHT)), first);
        QCOMPARE(account.heads() - heads_before, 2);
    }

    // Up while the HeadObjects are held: the old listing stops them at once,
    // sends no more, and none of its answers reaches the new folder's table.
    void a_pane_that_moves_on_drops_and_stops_the_rest()
    {
        Account account;
        TestWindow window(setup_for(account));
        QVERIFY(window.settle());
        const QList<cvn::ProviderItem> old_rows = account.listing();
        const int heads_before = account.heads();
        HeldRequests heads(*account.server.own(), {.count = 1000, .method = "HEAD"});
        open_folder(window);
        QVERIFY(heads.wait_for(cvn::HEAD_CONNECTIONS));
        QTRY_VERIFY_WITH_TIMEOUT(window->table(RIGHT)->rowCount() > 0, 20000);
        const qint64 old_request = window->pane(RIGHT).request_id();

        window->listing_display().navigate_up(RIGHT);
        // The old worker ends while the server still holds its requests.
        QTRY_VERIFY_WITH_TIMEOUT(!window->listings().workers().contains(old_request), 5000);
        heads.release();
        QVERIFY(window.settle());
        QCOMPARE(name_column(window->table(RIGHT)), QStringList{"📁 many"});
        QTest::qWait(100);
        // Those it had in flight, and the new listing's one folder.
        QCOMPARE(account.heads() - heads_before, cvn::HEAD_CONNECTIONS + 1);

        // A page or times of the old request arriving late change nothing.
        const QStringList shown = table_rows(window->table(RIGHT));
        window->listings().rows_arrived(RIGHT, FOLDER, old_request, old_rows);
        window->listings().rows_arrived(RIGHT, QStringLiteral("alpha"), old_request, old_rows);
        window->listings().times_arrived(RIGHT, QStringLiteral("alpha"), old_request,
                                      {{QStringLiteral("alpha/many/"), QStringLiteral("2030-01-01 00:00:00"), "-"}});
        QTest::qWait(50);
        QCOMPARE(table_rows(window->table(RIGHT)), shown);
    }

    void a_refused_head_keeps_the_listed_time()
    {
        Account account;
        account.server.own()->fail({.count = 100, .method = "HEAD", .key = "many/file-00.txt"}, 403, "AccessDenied");
        TestWindow window(setup_for(account));
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        QVERIFY(window.settle());
        open_folder(window);
        QVERIFY(window.settle());
        const cvn::ui::DraggableTableWidget* table = window->table(RIGHT);
        const int row = int(name_column(table).indexOf(QStringLiteral("📄 file-00.txt")));
        QVERIFY(row >= 0);
        QCOMPARE(table->item(row, cvn::CREATED_COLUMN)->text(), QStringLiteral("-"));
        QVERIFY(table->item(row, cvn::MODIFIED_COLUMN)->text() != MODIFIED);
        QCOMPARE(table->item(row + 1, cvn::MODIFIED_COLUMN)->text(), MODIFIED);
        QCOMPARE(window->status_label->text(), QStringLiteral("%1 items in '/%2'").arg(FILES + 2).arg(FOLDER));
    }

    // The service gone once the pages are read: the rows shown go, and the pane
    // moves to the local drive saying why, as for any unreachable listing.
    void a_listing_that_fails_midway_takes_the_failed_road()
    {
        Account account;
        TestWindow window(setup_for(account));
        QVERIFY(window.settle());
        account.server.own()->drop_connection({.count = 100, .method = "HEAD", .key = "many/File-01.txt"});
        open_folder(window);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        const QString status = window->status_label->text();
        QVERIFY2(status.startsWith(QStringLiteral("Halvorn could not be reached: ")), qPrintable(status));
        QCOMPARE(window->b2_status(), QStringLiteral("Unavailable"));
        QVERIFY(!name_column(window->table(RIGHT)).contains(QStringLiteral("📄 file-00.txt")));
    }
};

CVN_TEST_MAIN(TestWayfoldCloudPages)
#include "tst_wayfold_cloud_pages.moc"
