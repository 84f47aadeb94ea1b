// The built-in cloud in the window: not configured, live on s3rver,
// unreachable with and without an offline backup, and refusing the keys.
#include "cvn/location_ids.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
const QString CLOUD = QStringLiteral("cloud");
const QString OFFLINE_LABEL = QStringLiteral("⚠ Offline Halvorn backup — local copy, may be incomplete: %1");

QStringList name_column(const cvn::ui::DraggableTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

bool offered(const cvn::ui::LocationSelector* selector, const QString& id)
{
    return selector->findData(id) >= 0;
}

// Offered in both selectors and marked "(unavailable)".
bool offered_as_unavailable(const cvn::Wayfold& window, const QString& id)
{
    for (const cvn::PaneId pane : cvn::BOTH_PANES) {
        const cvn::ui::LocationSelector* selector = window.pane(pane).selector();
        const int index = selector->findData(id);
        if (index < 0 || !selector->itemText(index).endsWith(QStringLiteral(" (unavailable)")))
            return false;
    }
    return true;
}

const QString FALLBACK_NOTICE_END = QStringLiteral(" — showing the local drive instead.");

const QRegularExpression LOCAL_ROOT_STATUS(QStringLiteral("^\\d+ items? in '/'$"));

}  // namespace

class TestWayfoldCloud : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void without_configuration_both_panes_start_local()
    {
        TestWindow window;
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        QCOMPARE(window->pane(RIGHT).state().provider, QStringLiteral("local"));
        QCOMPARE(window->b2_status(), QStringLiteral("Not configured"));
        QVERIFY(window->unavailable_locations().contains(CLOUD));
        QVERIFY(!offered(window->pane(cvn::PaneId::Left).selector(), CLOUD));
        QVERIFY(!offered(window->pane(cvn::PaneId::Right).selector(), CLOUD));
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), QStringLiteral("local"));
        QVERIFY(window.settle());
        QCOMPARE(window->b2_status(), QStringLiteral("Not configured"));
        QCOMPARE(window->pane(cvn::PaneId::Right).path_label()->full_text(), QStringLiteral("💻 Local: /"));
    }

    void the_live_cloud_lists_its_buckets()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"alpha", "beta"});
        server.put("alpha", "docs/readme.txt", "hello");
        WindowSetup setup;
        setup.account = server.settings();
        TestWindow window(setup);
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        QCOMPARE(window->b2_status(), QStringLiteral("Checking…"));
        QCOMPARE(window->pane(cvn::PaneId::Right).path_label()->full_text(), QStringLiteral("☁ Halvorn (live): /"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Loading Halvorn (live): /…"));
        QVERIFY(window.settle());

        QCOMPARE(window->b2_status(), QStringLiteral("Available"));
        QVERIFY(!window->unavailable_locations().contains(CLOUD));
        QCOMPARE(name_column(window->pane(cvn::PaneId::Right).table()), (QStringList{"📁 alpha", "📁 beta"}));
        QCOMPARE(window->pane(cvn::PaneId::Right).table()->item(0, 0)->data(cvn::PATH_ROLE).toString(), QStringLiteral("alpha"));
        QVERIFY(offered(window->pane(cvn::PaneId::Left).selector(), CLOUD));
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), CLOUD);
        QVERIFY(window->btn_retry_cloud->isHidden());

        window->open_item(RIGHT, window->pane(cvn::PaneId::Right).table()->item(0, 0));
        QCOMPARE(window->pane(cvn::PaneId::Right).path_label()->full_text(), QStringLiteral("☁ Halvorn (live): /alpha"));
        QCOMPARE(window->b2_status(), QStringLiteral("Checking…"));
        QVERIFY(window.settle());
        QCOMPARE(name_column(window->pane(cvn::PaneId::Right).table()), QStringList{"📁 docs"});
        QCOMPARE(window->status_label->text(), QStringLiteral("1 item in '/alpha'"));
        QCOMPARE(window->b2_status(), QStringLiteral("Available"));
    }

    void a_saved_cloud_folder_must_still_exist()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"alpha"});
        server.put("alpha", "kept/file.txt", "x");
        const cvn::SavedEntry kept{"cloud", "alpha/kept"};
        const cvn::SavedEntry gone{"cloud", "alpha/gone"};
        WindowSetup setup;
        setup.account = server.settings();
        setup.saved_locations = {kept, gone};
        TestWindow window(setup);
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        QVERIFY(window.settle());

        window->switch_location(RIGHT, cvn::saved_id(gone));
        QVERIFY(window.settle());
        const QString message = QStringLiteral(
            "Saved Halvorn folder is unavailable or was moved. Its saved entry remains available in Settings.");
        QCOMPARE(window->pane(RIGHT).state().location.id(), CLOUD);
        QCOMPARE(window->pane(RIGHT).state().path, QStringLiteral("alpha/gone"));
        QCOMPARE(window->pane(cvn::PaneId::Right).table()->empty_message(), message);
        QCOMPARE(window->status_label->text(), message);
        QCOMPARE(window->b2_status(), QStringLiteral("Available"));
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), cvn::saved_id(gone));

        window->switch_location(RIGHT, cvn::saved_id(kept));
        QVERIFY(window.settle());
        QCOMPARE(name_column(window->pane(cvn::PaneId::Right).table()), QStringList{"📄 file.txt"});
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), cvn::saved_id(kept));
    }

    void an_unreachable_cloud_falls_back_to_the_offline_backup()
    {
        cvn::test::TempTree backup;
        backup.make_file("alpha/cached.txt", "copy");
        const cvn::cloud::AccountSettings account = cvn::test::unreachable_account();
        WindowSetup setup;
        setup.account = account;
        setup.offline_backup_root = backup.path();
        // The left pane's listing is held too, so that it cannot overwrite the status line.
        setup.gate = cvn::test::ListingGate::holding_roots({"/", backup.path()}, cvn::ProviderFactory::builtin(account));
        TestWindow window(setup);
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);

        QTRY_COMPARE_WITH_TIMEOUT(window->status_label->text(),
                                  QStringLiteral("Halvorn connection failed. Showing local offline backup; it may be incomplete."),
                                  20000);
        const QString backup_id = cvn::offline_backup_location_id(backup.path());
        QCOMPARE(window->pane(RIGHT).state().location.id(), backup_id);
        QCOMPARE(window->pane(cvn::PaneId::Right).path_label()->full_text(), OFFLINE_LABEL.arg(backup.path()));
        QVERIFY(!window->btn_retry_cloud->isHidden());
        QCOMPARE(window->b2_status(), QStringLiteral("Unavailable"));
        QVERIFY(window->unavailable_locations().contains(CLOUD));
        QVERIFY(offered_as_unavailable(*window, CLOUD));
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), backup_id);

        setup.gate->open();
        QVERIFY(window.settle());
        // The fallback's warning holds until the user acts; then the count shows, still a warning.
        QVERIFY2(window->status_label->text().startsWith(QStringLiteral("Halvorn could not be reached: ")),
                 qPrintable(window->status_label->text()));
        QTest::mouseClick(window->pane(RIGHT).table()->viewport(), Qt::LeftButton);
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QCOMPARE(window->status_label->text(), QStringLiteral("1 cached item in offline backup (may be incomplete)"));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::warning);
        QCOMPARE(name_column(window->pane(cvn::PaneId::Right).table()), QStringList{"📁 alpha"});
        QCOMPARE(window->pane(cvn::PaneId::Right).table()->item(0, 0)->toolTip(),
                 QStringLiteral("Local offline backup copy (may be incomplete)\n%1/alpha").arg(backup.path()));

        // A cloud folder the backup does not hold.
        window->set_location(RIGHT, window->locations().get(CLOUD));
        window->pane(RIGHT).state().path = "beta/reports";
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), backup_id);
        QCOMPARE(window->pane(RIGHT).state().path, QStringLiteral("beta/reports"));
        QCOMPARE(window->pane(cvn::PaneId::Right).table()->empty_message(),
                 QStringLiteral("No local copy of this cloud folder. The offline backup is incomplete."));
        // The fallback names the failure in place of the count, as a warning.
        const QString fallback = window->status_label->text();
        QVERIFY2(fallback.startsWith(QStringLiteral("Halvorn could not be reached: "))
                     && fallback.endsWith(QStringLiteral(" — showing the local offline backup; it may be incomplete.")),
                 qPrintable(fallback));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::warning);

        // Retry goes back to the live cloud at the same folder, which is still unreachable.
        window->btn_retry_cloud->click();
        QCOMPARE(window->pane(RIGHT).state().location.id(), CLOUD);
        QCOMPARE(window->pane(cvn::PaneId::Right).path_label()->full_text(), QStringLiteral("☁ Halvorn (live): /beta/reports"));
        QVERIFY(window->btn_retry_cloud->isHidden());
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), backup_id);
        QCOMPARE(window->pane(RIGHT).state().path, QStringLiteral("beta/reports"));
    }

    void retry_reaches_the_cloud_once_it_is_back()
    {
        cvn::test::TempTree backup;
        backup.make_file("alpha/docs/cached.txt", "copy");
        const cvn::cloud::AccountSettings account = cvn::test::unreachable_account();
        WindowSetup setup;
        setup.account = account;
        setup.offline_backup_root = backup.path();
        TestWindow window(setup);
        const QString backup_id = cvn::offline_backup_location_id(backup.path());
        QTRY_COMPARE_WITH_TIMEOUT(window->pane(RIGHT).state().location.id(), backup_id, 20000);
        QVERIFY(window.settle());
        window->pane(RIGHT).state().path = "alpha/docs";
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QCOMPARE(name_column(window->pane(RIGHT).table()), QStringList{"📄 cached.txt"});
        QVERIFY(offered_as_unavailable(*window, CLOUD));

        // The service comes back where the account points.
        cvn::test::S3TestServer server({.port = QUrl(account.endpoint).port(),
                                        .key_id = account.key_id.toStdString(),
                                        .secret = account.app_key.toStdString()});
        server.create_bucket("alpha");
        server.put_object("alpha", "docs/live.txt", "live");
        window->btn_retry_cloud->click();
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), CLOUD);
        QCOMPARE(window->pane(RIGHT).state().path, QStringLiteral("alpha/docs"));
        QCOMPARE(name_column(window->pane(RIGHT).table()), QStringList{"📄 live.txt"});
        QVERIFY(window->btn_retry_cloud->isHidden());
        QVERIFY(!window->unavailable_locations().contains(CLOUD));
        QVERIFY(!offered_as_unavailable(*window, CLOUD));
        QCOMPARE(window->b2_status(), QStringLiteral("Available"));
    }

    // Without a backup the pane goes to the local drive, and the status line
    // says why, in the failure colours, until the user acts.
    void an_unreachable_cloud_without_backup_moves_to_local_and_says_so()
    {
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        TestWindow window(setup);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        QCOMPARE(window->pane(RIGHT).state().path, QString());
        QCOMPARE(window->pane(cvn::PaneId::Right).path_label()->full_text(), QStringLiteral("💻 Local: /"));
        const QString status = window->status_label->text();
        QVERIFY2(status.startsWith(QStringLiteral("Halvorn could not be reached: ")) && status.endsWith(FALLBACK_NOTICE_END),
                 qPrintable(status));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::failure);
        QCOMPARE(window->b2_status(), QStringLiteral("Unavailable"));
        QVERIFY(offered_as_unavailable(*window, CLOUD));
        QVERIFY(window.prompts().records().isEmpty());

        // The left pane's own listing leaves the notice in place.
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QCOMPARE(window->status_label->text(), status);
        // Once the user acts, listings speak again.
        QTest::mouseClick(window->pane(LEFT).table()->viewport(), Qt::LeftButton);
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QVERIFY2(LOCAL_ROOT_STATUS.match(window->status_label->text()).hasMatch(),
                 qPrintable(window->status_label->text()));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::success);
    }

    // One failure does not take the cloud away: it stays in both selectors,
    // marked, and Refresh or choosing it tries again.
    void a_failed_cloud_stays_offered_and_is_tried_again()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        server.own()->fail({.method = "GET"}, 403, "AccessDenied");
        WindowSetup setup;
        setup.account = server.settings();
        TestWindow window(setup);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        QVERIFY(offered_as_unavailable(*window, CLOUD));

        // Refresh of the pane the failure moved goes back to the cloud, which answers now.
        window->pane(RIGHT).widgets().refresh->click();
        QCOMPARE(window->pane(RIGHT).state().location.id(), CLOUD);
        QVERIFY(window.settle());
        QCOMPARE(name_column(window->pane(RIGHT).table()), QStringList{"📁 alpha"});
        QVERIFY(!window->unavailable_locations().contains(CLOUD));
        QCOMPARE(window->b2_status(), QStringLiteral("Available"));

        // It fails again; choosing it in the selector tries once more.
        server.own()->fail({.method = "GET"}, 403, "AccessDenied");
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        QVERIFY(offered_as_unavailable(*window, CLOUD));
        window->switch_location(RIGHT, CLOUD);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), CLOUD);
        QCOMPARE(name_column(window->pane(RIGHT).table()), QStringList{"📁 alpha"});
    }

    // A server that accepts and never answers: the pane says it is loading
    // at once, then that it is still waiting, and Refresh or another location
    // leaves it, ending the stalled requests.
    void a_stalled_cloud_says_so_and_can_be_left()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        server.own()->delay({.count = 1000}, std::chrono::seconds(20));
        WindowSetup setup;
        setup.account = server.settings();
        setup.slow_listing_notice = std::chrono::milliseconds(300);
        TestWindow window(setup);
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        const cvn::ui::DraggableTableWidget* table = window->pane(RIGHT).table();
        QCOMPARE(table->empty_message(), QStringLiteral("Loading…"));

        const QString waiting = QStringLiteral("Still waiting for Halvorn (live): /…");
        QTRY_COMPARE(window->status_label->text(), waiting);
        QCOMPARE(table->empty_message(), waiting);
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::warning);

        window->pane(RIGHT).widgets().refresh->click();
        QCOMPARE(table->empty_message(), QStringLiteral("Loading…"));
        window->switch_location(RIGHT, QStringLiteral("local"));
        // Both stalled listings were cancelled: nothing waits for the server.
        QVERIFY(window.settle(3000));
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        QVERIFY(table->rowCount() > 0);
        QVERIFY2(LOCAL_ROOT_STATUS.match(window->status_label->text()).hasMatch(),
                 qPrintable(window->status_label->text()));
    }

    void a_refusing_cloud_moves_to_local_and_says_why()
    {
        // Our own server checks signatures; s3rver takes any secret.
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        cvn::test::TempTree backup;
        WindowSetup setup;
        setup.account = server.settings();
        setup.account.app_key = QStringLiteral("not-the-secret");
        // Only an unreachable cloud goes to the backup; refused keys do not.
        setup.offline_backup_root = backup.path();
        // Both listings of the local drive are held: the left pane's (the first)
        // is let go before the right pane's, so the right pane writes the status last.
        setup.gate = cvn::test::ListingGate::holding_roots({"/"}, cvn::ProviderFactory::builtin(setup.account));
        TestWindow window(setup);
        QVERIFY(setup.gate->wait_until_waiting(2, 20000));
        setup.gate->release(0);
        QTRY_VERIFY(window->pane(cvn::PaneId::Left).table()->isEnabled());
        setup.gate->open();
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        const QString status = window->status_label->text();
        QVERIFY2(status.startsWith("Halvorn listing failed: ") && status.endsWith(" — showing the local drive instead."),
                 qPrintable(status));
        QVERIFY2(!status.contains("not-the-secret"), qPrintable(status));
        QCOMPARE(window->b2_status(), QStringLiteral("Unavailable"));
        QVERIFY(window->btn_retry_cloud->isHidden());
        QVERIFY(window.prompts().records().isEmpty());

        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::failure);

        // The notice belongs to that one listing; once the user acts, the next
        // listing counts items again.
        QTest::mouseClick(window->pane(LEFT).table()->viewport(), Qt::LeftButton);
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QVERIFY2(LOCAL_ROOT_STATUS.match(window->status_label->text()).hasMatch(),
                 qPrintable(window->status_label->text()));
    }
};

CVN_TEST_MAIN(TestWayfoldCloud)
#include "tst_wayfold_cloud.moc"
