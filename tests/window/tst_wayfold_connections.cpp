// Named connections in the window, against our S3 test server dressed as a
// vendor over HTTPS: the selectors at start, a pane listing one, failures,
// removal, disconnect, the dialog's save and a store that cannot write.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/connections/cloud_connection_dialog.h"
#include "window/connections/connection_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using cvn::PaneId;
using cvn::test::TestWindow;
using cvn::test::VendorServer;
using cvn::test::WindowSetup;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
// Selector and pane texts are compared whole against this: the connection's name, a middle dot and
// the state word. The edit test builds the same form from a new name, so "Holiday" gives "Holiday
// · Live".
const QString LIVE_LABEL = QString::fromUtf8("Photos \u00b7 Live");
const QString DENIED = "Access was denied or credentials expired. Check scoped permissions and reconnect.";
const QString DISCONNECTED_TABLE = "Disconnected. Open Settings and choose Reconnect cloud to browse this location.";
const QString DISCONNECTED_STATUS = "Cloud disconnected. Saved credentials and remote files are retained.";

// Reads column 0 from the top row down, so a comparison checks the order as well as the names. The
// texts carry the icon in front, as in "📁 2024". Each row must already have a name item, as it is
// dereferenced unchecked.
QStringList name_column(const cvn::ui::DraggableTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

// Gives the text the pane's selector shows for a location id, or a null string when the id is not
// offered. Tests compare with QString() to prove that a location has left the selector.
QString offered_text(const cvn::Wayfold& window, PaneId pane, const QString& id)
{
    const cvn::ui::LocationSelector* selector = window.pane(pane).selector();
    const int index = selector->findData(id);
    return index < 0 ? QString() : selector->itemText(index);
}

// A window whose store holds one connection to the vendor's "photos" bucket.
struct Connected {
    // An empty `secret` keeps the vendor's own valid keys; another value replaces only the secret
    // key, which makes the server refuse the listing. The objects are put before the window
    // exists, so its first listing already finds them.
    explicit Connected(const QString& secret = {}, const QString& kind = QStringLiteral("b2"))
        : vendor(kind)
    {
        // The slash in this key makes a folder: at the bucket's root the two objects show as "📁
        // 2024" and "📄 notes.txt", hence the "2 items" expected later.
        vendor.server().put_object("photos", "2024/beach.jpg", "sand");
        vendor.server().put_object("photos", "notes.txt", "hello");
        cvn::ConnectionSecrets keys = vendor.keys();
        if (!secret.isEmpty())
            keys.insert("secret_key", secret);
        WindowSetup setup;
        setup.connection_client_options = vendor.client_options();
        setup.connections = {{vendor.settings(), keys}};
        window = std::make_unique<TestWindow>(setup);
        // The setup names no id, so it is read back from the store once the window is built. The
        // tests find the connection by it in the store and, through location_id(), in the
        // selectors and panes.
        id = (*window)->connection_store().entries()->first().id;
    }

    // Both operators skip the fixture and give the Wayfold itself: one star opens the unique_ptr,
    // the other the TestWindow. Calls on the fixture, such as settle() or discovery(), therefore
    // go through the `window` member, as in `window.window->settle()`.
    cvn::Wayfold& operator*() const { return **window; }
    cvn::Wayfold* operator->() const { return window->operator->(); }
    QString location_id() const { return cvn::connection_location_id(id); }
    // Shows the connection in `pane` and waits for its listing.
    bool show(PaneId pane) const
    {
        // The start's listings first, so the status line is this listing's.
        if (!window->settle())
            return false;
        // The pointer's own arrow would stop at the TestWindow, so its operator is called by name
        // to reach the Wayfold. A true result means that the work came to rest, not that the
        // listing succeeded: the tests of failing connections expect true here too.
        window->operator->()->switch_location(pane, location_id());
        return window->settle();
    }

    // Declared before the window, so it is destroyed after it: the server outlives the window that
    // talks to it. The constructor also needs it first, for the keys and client options.
    VendorServer vendor;
    std::unique_ptr<TestWindow> window;
    QString id;
};

}  // namespace

// Each test builds its own Connected, so server, store and window start fresh and no test depends
// on another. The usual course is to show the connection in a pane, act on the window or its
// dialog, and then compare selector, table, status line and store, which must agree. Where work
// runs in the background, the server's answers are delayed to keep it under way while the test
// acts.
class TestWayfoldConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_stored_connection_is_offered_and_lists()
    {
        Connected window;
        QVERIFY(window.window->settle());
        for (const PaneId pane : cvn::BOTH_PANES)
            QCOMPARE(offered_text(*window, pane, window.location_id()), LIVE_LABEL);
        // Until a listing has succeeded the connection counts as "Offline", though it is already
        // offered as Live. The first listing turns it to "Connected", in the store and in the
        // window's status alike.
        QCOMPARE(window->location_status(window->locations().get(window.location_id())), QString("Offline"));

        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        QVERIFY(window.show(RIGHT));
        QCOMPARE(name_column(window->table(RIGHT)), (QStringList{"📁 2024", "📄 notes.txt"}));
        QCOMPARE(window->pane(RIGHT).path_label()->full_text(), "☁ " + LIVE_LABEL + ": /");
        QCOMPARE(window->status_label->text(), QString("2 items in '/'"));
        QCOMPARE(window->connection_store().status(window.id), QString("Connected"));
        QCOMPARE(window->location_status(window->locations().get(window.location_id())), QString("Connected"));
        QVERIFY(window->provider(RIGHT));
    }

    // The two rows fail at different stages, one at the server's answer and one before a provider
    // exists. The test expects the same pane, status and sign-in state from both; only the message
    // differs.
    void a_failing_connection_says_why_in_the_pane_data()
    {
        QTest::addColumn<bool>("secret_file_gone");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong key: the listing fails") << false << DENIED;
        QTest::newRow("secret file gone: the provider cannot be built")
            << true << "Saved credentials cannot be read. Reconnect this cloud connection.";
    }

    void a_failing_connection_says_why_in_the_pane()
    {
        QFETCH(bool, secret_file_gone);
        QFETCH(QString, message);
        // With the secret file to be removed, the valid key is used, so the missing file is the
        // only cause of the failure.
        Connected window(secret_file_gone ? QString() : QStringLiteral("not-the-secret"));
        if (secret_file_gone) {
            const cvn::ConnectionEntry entry = *window->connection_store().entry(window.id);
            // The secret lies in a file of its own under the store's root, named after the entry's
            // reference. Removing only that file leaves the connection in the table and in the
            // selectors, so the failure comes when the pane opens it.
            QVERIFY(QFile::remove(QDir(window->connection_store().root()).filePath(entry.secret_ref + ".dpapi")));
        }
        // The user works in the right pane, whose state the status line shows.
        window->set_active_pane(RIGHT);
        QVERIFY(window.show(RIGHT));
        QCOMPARE(window->status_label->text(), QString("Halvorn listing failed; no live cloud contents shown."));
        // The pane explains itself through the empty table's message, which names the location
        // before the cause. The table must have no rows and stay enabled, so the pane can still be
        // used.
        QCOMPARE(window->table(RIGHT)->empty_message(), "Could not load " + LIVE_LABEL + ": " + message);
        QCOMPARE(window->table(RIGHT)->rowCount(), 0);
        QVERIFY(window->table(RIGHT)->isEnabled());
        QCOMPARE(window->connection_store().status(window.id), QString("Sign-in required"));
        QCOMPARE(window->location_status(window->locations().get(window.location_id())), QString("Sign-in required"));
        // The pane stays where it was.
        QCOMPARE(window->pane(RIGHT).state().location.id(), window.location_id());
    }

    void removing_a_connection_sends_its_panes_home()
    {
        Connected window;
        QVERIFY(window.show(LEFT));
        QVERIFY(window.show(RIGHT));
        // Read before the removal, as the entry that holds the reference is gone afterwards.
        const QString secret = window->connection_store().entry(window.id)->secret_ref + ".dpapi";

        window->remove_cloud_connection(window.id);
        for (const PaneId pane : cvn::BOTH_PANES) {
            QCOMPARE(window->pane(pane).state().location.id(), QString("local"));
            QCOMPARE(offered_text(*window, pane, window.location_id()), QString());
        }
        QVERIFY(!window->locations().contains(window.location_id()));
        QVERIFY(window->connection_store().entries()->isEmpty());
        QVERIFY(!QFile::exists(QDir(window->connection_store().root()).filePath(secret)));
        QFile table(window->connection_store().path());
        QVERIFY(table.open(QIODevice::ReadOnly));
        // Looks in the file on disk, as the entries in memory could be empty while the table still
        // held the connection. The id must not appear anywhere in its bytes.
        QVERIFY(!table.readAll().contains(window.id.toUtf8()));
        QVERIFY(window.window->settle());
        QCOMPARE(window->pane(RIGHT).path_label()->full_text(), QString("💻 Local: /"));
    }

    void disconnecting_stops_its_work_and_lists_nothing()
    {
        Connected window;
        // The left pane finishes its listing before the delay is set, so it has rows that the
        // disconnect must clear. The right pane is switched under the delay and has none yet.
        QVERIFY(window.show(LEFT));
        // The right pane's listing and a verification are under way when it goes.
        window.vendor.server().delay({.count = 100}, std::chrono::milliseconds(1500));
        window->switch_location(RIGHT, window.location_id());
        // Counted now and checked at the end: were no listing running at this point, the test
        // would prove nothing about one that ends late.
        const qsizetype listings = window->listings().workers().size();
        cvn::CloudConnectionDialog* dialog = window->configure_cloud(window.id, true);
        dialog->fields().value("secret_key")->setText(window.vendor.keys().value("secret_key"));
        dialog->verify();
        // The worker is registered by the time verify() returns, so it can be picked up without
        // waiting for events.
        QCOMPARE(window->connection_workers().size(), qsizetype(1));
        cvn::ConnectionWorker* verification = window->connection_workers().first();

        window->disconnect_cloud_connection(window.id);
        QVERIFY(verification->cancelled());
        const QString label = QString::fromUtf8("Photos \u00b7 Disconnected");
        for (const PaneId pane : cvn::BOTH_PANES) {
            QCOMPARE(offered_text(*window, pane, window.location_id()), label);
            QCOMPARE(window->table(pane)->empty_message(), DISCONNECTED_TABLE);
            QCOMPARE(window->table(pane)->rowCount(), 0);
            QVERIFY(window->table(pane)->isEnabled());
            // Looked up by the pane's current request: no worker may be left that could still
            // answer it.
            QVERIFY(!window->listings().workers().contains(window->pane(pane).request_id()));
        }
        QCOMPARE(window->status_label->text(), DISCONNECTED_STATUS);
        QCOMPARE(window->location_status(window->locations().get(window.location_id())), QString("Disconnected"));

        // The listing that was running ends later and changes nothing.
        QVERIFY(window.window->settle());
        // A cancelled worker leaves the list only once events are processed. The checks are then
        // repeated, to catch a late answer that would bring rows or another status back.
        QVERIFY(QTest::qWaitFor([&] { return window->connection_workers().isEmpty(); }, 15000));
        QVERIFY(listings > 0);
        QCOMPARE(window->table(RIGHT)->empty_message(), DISCONNECTED_TABLE);
        QCOMPARE(window->table(RIGHT)->rowCount(), 0);
        QCOMPARE(window->status_label->text(), DISCONNECTED_STATUS);
        // Unlike a removal, a disconnect keeps the entry and marks it in the store.
        QVERIFY(window->connection_store().entry(window.id)->disconnected);
    }

    void leaving_cancels_and_waits_for_a_running_verification()
    {
        Connected window;
        window.vendor.server().delay({.count = 100}, std::chrono::milliseconds(3000));
        cvn::CloudConnectionDialog* dialog = window->configure_cloud(window.id, true);
        dialog->verify();
        QCOMPARE(window->connection_workers().size(), qsizetype(1));
        // A QPointer turns null if the worker is deleted, so the check after the shutdown shows
        // that it still exists before its state is read.
        const QPointer<cvn::ConnectionWorker> verification = window->connection_workers().first();

        QElapsedTimer clock;
        clock.start();
        // No events are processed between this call and the checks, so the worker must have
        // finished by the time the call returns.
        window->shutdown_background_work();
        QVERIFY(verification);
        QVERIFY(verification->cancelled());
        QVERIFY(verification->isFinished());
        // A cancel ends the request in flight: no wait for the slow answer.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        // The same shutdown must wait for the discovery service too, exactly once.
        QCOMPARE(window.window->discovery()->waits(), 1);
    }

    // `path` is the folder expected after the save, starting from "2024". A new name leaves it,
    // while another bucket sends the pane to the root, shown as "☁ Photos · Live: /".
    void a_saved_edit_keeps_or_resets_the_panes_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("path");
        QTest::newRow("only the name") << "Holiday" << "photos" << "2024";
        QTest::newRow("another bucket") << "Photos" << "albums" << "";
    }

    void a_saved_edit_keeps_or_resets_the_panes_folder()
    {
        QFETCH(QString, name);
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        Connected window;
        // The second row's edit is verified against this bucket, so it must exist on the server
        // before the dialog asks for it.
        window.vendor.server().create_bucket("albums");
        QVERIFY(window.show(RIGHT));
        // Row 0 is the folder "2024", listed ahead of notes.txt, so the pane starts from a path
        // that a reset would visibly change.
        window->open_item(RIGHT, window->table(RIGHT)->item(0, 0));
        QVERIFY(window.window->settle());
        QCOMPARE(window->pane(RIGHT).state().path, QString("2024"));

        cvn::CloudConnectionDialog* dialog = window->configure_cloud(window.id);
        QCOMPARE(window->named_connections().connection_dialogs().size(), qsizetype(1));
        dialog->name()->setText(name);
        dialog->fields().value("bucket")->setText(bucket);
        dialog->verify();
        // A successful verification saves the edit and closes the dialog, so an empty dialog list
        // is the sign that the save is through. Settling afterwards lets the pane's new listing
        // finish.
        QVERIFY(QTest::qWaitFor([&] { return window->named_connections().connection_dialogs().isEmpty(); }, 15000));
        QVERIFY(window.window->settle());

        const QString label = name + QString::fromUtf8(" \u00b7 Live");
        QCOMPARE(window->pane(RIGHT).state().location.label(), label);
        QCOMPARE(window->pane(RIGHT).state().path, path);
        QCOMPARE(offered_text(*window, LEFT, window.location_id()), label);
        QCOMPARE(window->pane(RIGHT).path_label()->full_text(), "☁ " + label + ": /" + path);
    }

    void a_store_that_cannot_write_changes_nothing_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("remove") << true;
        QTest::newRow("disconnect") << false;
    }

    void a_store_that_cannot_write_changes_nothing()
    {
        QFETCH(bool, remove);
        Connected window;
        QVERIFY(window.show(RIGHT));
        // A folder where the table is renamed into place: every write fails.
        const QString table = window->connection_store().path();
        QVERIFY(QFile::remove(table));
        // The file had to go first, as a folder cannot take a name in use. mkpath then makes a
        // folder of the table's name with another inside it.
        QVERIFY(QDir().mkpath(QDir(table).filePath("in-the-way")));

        bool failed = false;
        // The failure must reach the caller as an exception. The checks below then show that
        // selector, pane, store entry and rows are as they were, so the write has to succeed
        // before the window changes.
        try {
            if (remove)
                window->remove_cloud_connection(window.id);
            else
                window->disconnect_cloud_connection(window.id);
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(window->pane(RIGHT).state().location.id(), window.location_id());
        QCOMPARE(offered_text(*window, LEFT, window.location_id()), LIVE_LABEL);
        QVERIFY(!window->connection_store().entry(window.id)->disconnected);
        QCOMPARE(name_column(window->table(RIGHT)), (QStringList{"📁 2024", "📄 notes.txt"}));
    }
};

CVN_TEST_MAIN(TestWayfoldConnections)
#include "tst_wayfold_connections.moc"
