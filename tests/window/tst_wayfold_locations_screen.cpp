// The Locations dialogs and a selector's list on a real X display, as a user
// sees them: the settings dialog in both themes with a named connection,
// user-added, hidden and unavailable folders, saved folders and a backup; the
// welcome over the window after the splash on a first start; and a selector's
// list open (a window of its own, so the whole screen is pictured). The
// pictures go to the build tree's "screenshots" folder for a person to look at.
#include "app/wayfold_app.h"
#include "cvn/location_ids.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/toggle_switch.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "window/after_splash.h"

#include <QAbstractItemView>
#include <QListWidget>
#include <QScreen>

using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;

// True means the process already has an X display and the caller goes on with its test. Otherwise
// the named slot runs in a child under a virtual display and the result is false, so the caller
// must return at once. The name passed in has to be the calling slot's own name, or another test
// would be run in its place.
bool on_virtual_display(const char* function)
{
    if (cvn::test::on_x_display()) {
        cvn::prepare_application(*qApp);
        return true;
    }
    const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QLatin1String(function));
    // qFail records the failure with the child's output but does not leave the function, hence the
    // plain return below. After a child that passed, the parent's slot ends without a check of its
    // own.
    if (!run.ok)
        QTest::qFail(qPrintable(run.output), __FILE__, __LINE__);
    return false;
}

bool save_screen(const QString& name)
{
    // Window id 0 stands for the whole screen, so popups and dialogs are in the picture along with
    // the main window. An empty grab and a failed write both give false, and the caller's QVERIFY
    // reports either.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return !shot.isNull() && shot.save(cvn::test::screenshot_folder() + QLatin1Char('/') + name + ".png");
}

// Every kind of row the dialog tells apart, three saved folders and a backup.
struct Catalogue {
    // Has to stay the first member: members are initialised in the order of declaration, and the
    // locations below make their folders in this tree.
    cvn::test::TempTree tree;
    cvn::test::VendorServer vendor{QStringLiteral("b2")};
    WindowSetup setup;
    cvn::ManualLocation music{"Music", tree.make_folder("home/Music")};
    cvn::ManualLocation archive{"Archive 2019", tree.make_folder("home/Archive")};
    // Found only through discover(), not through the setup. The id comes from the same path as the
    // root, so the two must be changed together.
    cvn::Location dropbox{cvn::filesystem_location_id(tree.path("home/Dropbox")), "Dropbox", "local",
                          tree.path("home/Dropbox"), "Dropbox", "Existing default folder (fallback)"};

    Catalogue()
    {
        vendor.server().put_object("photos", "notes.txt", "hello");
        setup.connection_client_options = vendor.client_options();
        setup.connections = {{vendor.settings("Work"), vendor.keys()}};
        setup.manual_locations = {music, archive};
        // Hidden locations are listed by id, and the id comes from the folder and not from the
        // name. The archive stays in manual_locations as well, so it is a known location that is
        // hidden.
        setup.hidden = {cvn::manual_location_id(archive.root)};
        setup.offline_backup_root = tree.make_folder("Halvorn mirror");
        // Three different cases: a folder below "local" that is no location itself, the "cloud"
        // location with an empty path, and a folder that is also the root of the manual location
        // Music.
        setup.saved_locations = {{"local", tree.make_folder("home/Work/Plans")},
                                 {"cloud", ""},
                                 {"local", music.root}};
    }

    // Discovery has run twice: the Dropbox folder was found, then was gone.
    void discover(TestWindow& window) const
    {
        // The order matters: the first finish reports Dropbox, the rescan starts another round,
        // and the second finish leaves Dropbox out. "local" is reported both times, so Dropbox is
        // the only one to vanish.
        window.discovery()->finish({window->locations().get("local"), dropbox});
        window->rescan_locations();
        window.discovery()->finish({window->locations().get("local")});
    }
};

}  // namespace

// Each slot first asks on_virtual_display() and returns if that is false, so the window is built
// and pictured only in the process that has the display. Catalogue objects are declared before the
// window and so outlive it, with their folders and server.
class TestWayfoldLocationsScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_settings_dialog_in_both_themes()
    {
        if (!on_virtual_display("the_settings_dialog_in_both_themes"))
            return;
        Catalogue catalogue;
        TestWindow window(catalogue.setup);
        catalogue.discover(window);
        // The store is asked for the id of its first entry, which is the catalogue's only
        // connection, "Work".
        const QString work = cvn::connection_location_id(window->connection_store().entries()->first().id);
        window->switch_location(RIGHT, work);
        QVERIFY(window.settle());
        window->show_locations();
        cvn::LocationsDialog* dialog = window->location_dialogs().locations_dialog();
        QListWidget* rows = dialog->findChild<QListWidget*>("LocationList");
        // The row is found by the location id in its UserRole data, so the order of the rows does
        // not matter to the test.
        for (int row = 0; row < rows->count(); ++row) {
            if (rows->item(row)->data(Qt::UserRole).toString() == work)
                rows->setCurrentRow(row);
        }
        QVERIFY(!cvn::test::save_screenshot(*dialog, "locations_settings_light").isNull());
        // The dialog stays open between the two pictures, so the second one shows how an open
        // dialog takes the change of theme.
        window->btn_darkmode->click();
        QVERIFY(!cvn::test::save_screenshot(*dialog, "locations_settings_dark").isNull());
    }

    void the_welcome_after_the_splash_on_a_first_start()
    {
        if (!on_virtual_display("the_welcome_after_the_splash_on_a_first_start"))
            return;
        // Set before the window exists, so the window meets an active splash from its first
        // moment.
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, true);
        WindowSetup setup;
        setup.onboarding_completed = false;
        TestWindow window(setup);
        window->resize(1280, 800);
        window->show();
        QVERIFY(window.settle());
        // Two recheck intervals give a welcome that ignores the splash time to appear; the next
        // line then requires that there is none.
        QTest::qWait(2 * cvn::SPLASH_RECHECK_MS);
        QVERIFY(!window->location_dialogs().welcome_dialog());
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, false);
        // The property sends no call to the dialogs here, so the welcome is polled for. The
        // pointer is tested first because it is null until the dialog is made.
        QTRY_VERIFY(window->location_dialogs().welcome_dialog() && window->location_dialogs().welcome_dialog()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window->location_dialogs().welcome_dialog()));
        // An exposed window may not have painted all its content yet, and the screen grab takes
        // whatever pixels are there.
        QTest::qWait(300);
        QVERIFY(save_screen("locations_welcome_first_start"));
    }

    void a_selector_list_with_saved_folders_and_groups()
    {
        if (!on_virtual_display("a_selector_list_with_saved_folders_and_groups"))
            return;
        Catalogue catalogue;
        TestWindow window(catalogue.setup);
        catalogue.discover(window);
        window->resize(1280, 800);
        window->show();
        QVERIFY(window.settle());
        cvn::ui::LocationSelector* selector = window->pane(LEFT).selector();
        // Makes sure the list begins with the heading of the saved folders before it is pictured;
        // the picture itself is not compared with anything.
        QCOMPARE(selector->itemText(0), QStringLiteral("Saved locations"));
        selector->showPopup();
        QTRY_VERIFY(selector->view()->isVisible());
        QTest::qWait(300);
        QVERIFY(save_screen("locations_selector_open"));
        selector->hidePopup();
    }
};

CVN_TEST_MAIN(TestWayfoldLocationsScreen)
#include "tst_wayfold_locations_screen.moc"
