// The pane search's failure roads through the window, against our S3 test
// server: the built-in cloud going away mid-search with an offline backup,
// the built-in cloud answering an error, and a named connection
// disconnected while its folder is searched.
#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "window/panes/pane_rows.h"
#include "window/search/search_worker.h"

#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>

using cvn::test::PromptRecord;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;
using namespace std::chrono_literals;

namespace {

constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
const QString CLOUD = QStringLiteral("cloud");
const QString SEARCH_FALLBACK =
    QStringLiteral("Halvorn connection failed during search. Showing local offline backup; it may be incomplete.");
const QString DISCONNECTED_TABLE =
    QStringLiteral("Disconnected. Open Settings and choose Reconnect cloud to browse this location.");
const QString DISCONNECTED_STATUS = QStringLiteral("Cloud disconnected. Saved credentials and remote files are retained.");

// Every object listing of a bucket, which the built-in search makes and the
// pane's listing of the bucket list does not.
const cvn::test::RequestSelector BUCKET_LISTINGS{.count = 1000, .method = "GET", .query_param = "list-type"};

int bucket_listings(const cvn::test::S3TestServer& server)
{
    int count = 0;
    for (const cvn::test::LoggedRequest& request : server.requests())
        count += request.query.find("list-type") != std::string::npos ? 1 : 0;
    return count;
}

// The window with its right pane (the one the status line speaks for) on
// `location_id`, every listing done.
bool show_right(TestWindow& window, const QString& location_id)
{
    window->set_active_pane(RIGHT);
    if (!window.settle())
        return false;
    if (window->pane(RIGHT).state().location.id() != location_id)
        window->switch_location(RIGHT, location_id);
    return window.settle() && window->pane(RIGHT).state().location.id() == location_id;
}

QString status(const TestWindow& window)
{
    return window->status_label->text();
}

}  // namespace

class TestWayfoldSearchFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_cloud_gone_mid_search_shows_the_offline_backup()
    {
        cvn::test::TempTree backup;
        backup.make_file("alpha/cached-report.txt", "copy");
        const cvn::cloud::AccountSettings account = cvn::test::unreachable_account();
        auto server = std::make_unique<cvn::test::S3TestServer>(cvn::test::S3TestServerOptions{
            .port = QUrl(account.endpoint).port(), .key_id = account.key_id.toStdString(),
            .secret = account.app_key.toStdString()});
        server->create_bucket("alpha");
        server->put_object("alpha", "live-report.txt", "live");
        WindowSetup setup;
        setup.account = account;
        setup.offline_backup_root = backup.path();
        TestWindow window(setup);
        QVERIFY(show_right(window, CLOUD));

        // The service goes as the bucket's listing reaches it: that request's
        // connection closes unanswered, and its port closes behind it.
        server->drop_connection(BUCKET_LISTINGS);
        const int listed = bucket_listings(*server);
        window->search_box(RIGHT)->setText("report");
        QVERIFY(QTest::qWaitFor([&] { return bucket_listings(*server) > listed; }, 10000));
        server.reset();

        QTRY_COMPARE_WITH_TIMEOUT(status(window), SEARCH_FALLBACK, 30000);
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::warning);
        QCOMPARE(window->pane(RIGHT).state().location.id(), cvn::offline_backup_location_id(backup.path()));
        QCOMPARE(window->search_box(RIGHT)->text(), QString());
        QCOMPARE(window->pane(RIGHT).state().search_query, QString());
        QVERIFY(window.settle());
        QVERIFY(QTest::qWaitFor([&] { return window->search(RIGHT).workers().isEmpty(); }, 10000));
        // The backup's listing keeps the search's words in place of its count.
        QCOMPARE(status(window), SEARCH_FALLBACK);
        // The backup's folder is listed, not searched, and no box was opened.
        QCOMPARE(window->pane(RIGHT).table()->rowCount(), 1);
        QCOMPARE(window->pane(RIGHT).table()->item(0, cvn::NAME_COLUMN)->data(cvn::PATH_ROLE).toString(),
                 QStringLiteral("alpha"));
        QVERIFY(window.prompts().records().isEmpty());
    }

    void another_cloud_failure_is_told_in_a_box_data()
    {
        QTest::addColumn<int>("http_status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("with_backup");
        QTest::newRow("refused, with a backup (only a lost service falls back)") << 403 << "AccessDenied" << true;
        QTest::newRow("the bucket gone") << 404 << "NoSuchBucket" << false;
    }

    void another_cloud_failure_is_told_in_a_box()
    {
        QFETCH(int, http_status);
        QFETCH(QString, code);
        QFETCH(bool, with_backup);
        cvn::test::TempTree backup;
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        server.put("alpha", "report.pdf", "pdf");
        WindowSetup setup;
        setup.account = server.settings();
        if (with_backup)
            setup.offline_backup_root = backup.path();
        TestWindow window(setup);
        QVERIFY(show_right(window, CLOUD));

        server.own()->fail(BUCKET_LISTINGS, http_status, code.toStdString());
        window->search_box(RIGHT)->setText("report");
        QTRY_COMPARE_WITH_TIMEOUT(status(window), QStringLiteral("Drive search failed"), 20000);
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::failure);
        const QList<PromptRecord>& records = window.prompts().records();
        QCOMPARE(records.size(), qsizetype(1));
        QCOMPARE(records[0].kind, PromptRecord::Kind::Warning);
        QCOMPARE(records[0].title, QStringLiteral("Search Error"));
        // The failure's text, as a listing of the cloud shows it: its code, never the keys or the address.
        QVERIFY2(records[0].text.contains(code) && !records[0].text.contains(server.settings().app_key)
                     && !records[0].text.contains(server.endpoint()),
                 qPrintable(records[0].text));
        // Still on the cloud, still in search mode, no row of the failed search.
        QCOMPARE(window->pane(RIGHT).state().location.id(), CLOUD);
        QCOMPARE(window->pane(RIGHT).state().search_query, QStringLiteral("report"));
        QCOMPARE(window->search_box(RIGHT)->text(), QStringLiteral("report"));
        QCOMPARE(window->pane(RIGHT).table()->rowCount(), 0);
        QVERIFY(window->pane(RIGHT).table()->isEnabled());
        QVERIFY(window.prompts().problems().isEmpty());
    }

    void a_connection_disconnected_mid_search_shows_it_disconnected()
    {
        cvn::test::VendorServer vendor(QStringLiteral("b2"));
        vendor.server().put_object("photos", "report.pdf", "pdf");
        vendor.server().put_object("photos", "notes.txt", "hello");
        WindowSetup setup;
        setup.connection_client_options = vendor.client_options();
        setup.connections = {{vendor.settings(), vendor.keys()}};
        TestWindow window(setup);
        const QString id = window->connection_store().entries()->first().id;
        QVERIFY(show_right(window, cvn::connection_location_id(id)));

        // The folder's listing for the search is answered late.
        vendor.server().delay(BUCKET_LISTINGS, 1500ms);
        const int listed = bucket_listings(vendor.server());
        window->search_box(RIGHT)->setText("REP");
        QVERIFY(QTest::qWaitFor([&] { return bucket_listings(vendor.server()) > listed; }, 10000));
        QCOMPARE(window->search(RIGHT).workers().size(), qsizetype(1));
        const QPointer<cvn::SearchWorker> worker = window->search(RIGHT).workers().first();

        window->disconnect_cloud_connection(id);
        QVERIFY(worker->is_cancelled());
        const auto shows_disconnected = [&] {
            QCOMPARE(window->search_box(RIGHT)->text(), QString());
            QCOMPARE(window->pane(RIGHT).state().search_query, QString());
            QCOMPARE(window->pane(RIGHT).table()->rowCount(), 0);
            QCOMPARE(window->pane(RIGHT).table()->empty_message(), DISCONNECTED_TABLE);
            QCOMPARE(status(window), DISCONNECTED_STATUS);
        };
        shows_disconnected();
        if (QTest::currentTestFailed())
            return;

        // The search's late answer changes nothing.
        QVERIFY(QTest::qWaitFor([&] { return !worker; }, 10000));
        QTest::qWait(100);
        shows_disconnected();
        QVERIFY(window.prompts().records().isEmpty());
    }
};

CVN_TEST_MAIN(TestWayfoldSearchFailures)
#include "tst_wayfold_search_failures.moc"
