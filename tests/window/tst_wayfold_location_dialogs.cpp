// The Locations dialogs in the window: Settings opens one settings dialog that
// Close only hides and that follows the window while hidden; the first-run
// welcome after the splash; and the dialog's connection buttons end to end
// against our S3 test server dressed as a vendor.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/toggle_switch.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/after_splash.h"
#include "window/connections/cloud_connection_dialog.h"
#include "window/locations/settings_button_colours.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using cvn::LocationsDialog;
using cvn::test::PromptRecord;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;

// Searches all nested children for the exact text and returns the first match. A missing button
// ends the whole run through qFatal, so callers can click the result without a null check.
QPushButton* button(const QWidget& dialog, const QString& text)
{
    for (QPushButton* each : dialog.findChildren<QPushButton*>()) {
        if (each->text() == text)
            return each;
    }
    qFatal("no button %s", qPrintable(text));
}

// Looks the list up by its object name. The result is null when no such list exists, and callers
// use it unchecked, so the name must match the dialog's.
QListWidget* list(const LocationsDialog& dialog, const char* name)
{
    return dialog.findChild<QListWidget*>(QLatin1String(name));
}

// Each text joins the location's name and its state, as in "Local (/)  —  Available".
QStringList rows(const LocationsDialog& dialog)
{
    QStringList texts;
    const QListWidget* locations = list(dialog, "LocationList");
    for (int row = 0; row < locations->count(); ++row)
        texts.append(locations->item(row)->text());
    return texts;
}

// Finds the row by the id kept in its user data, since the visible text changes with the state. An
// unknown id leaves the selection as it was.
void select_row(const LocationsDialog& dialog, const QString& id)
{
    QListWidget* locations = list(dialog, "LocationList");
    for (int row = 0; row < locations->count(); ++row) {
        if (locations->item(row)->data(Qt::UserRole).toString() == id)
            locations->setCurrentRow(row);
    }
}

// The welcome is a LocationsDialog too, so it has to be filtered out before the settings dialogs
// are counted. Hidden dialogs are found as well.
QList<LocationsDialog*> settings_dialogs(const cvn::Wayfold& window)
{
    QList<LocationsDialog*> found;
    for (LocationsDialog* dialog : window.findChildren<LocationsDialog*>()) {
        if (!dialog->is_welcome())
            found.append(dialog);
    }
    return found;
}

// Gives title and text of the latest recorded prompt as "title | text", and an empty string when
// there was none.
QString last_box(const TestWindow& window)
{
    if (window.prompts().records().isEmpty())
        return {};
    const PromptRecord& record = window.prompts().records().last();
    return record.title + " | " + record.text;
}

// Chooses the vendor's kind and types what reaches its server, named `name`.
void fill_from(cvn::CloudConnectionDialog& dialog, const cvn::test::VendorServer& vendor, const QString& name)
{
    dialog.provider()->setCurrentIndex(dialog.provider()->findData(vendor.kind()));
    const cvn::ConnectionFields settings = vendor.settings();
    dialog.name()->setText(name);
    // The names serve both as keys of the vendor's settings and as keys of the dialog's input
    // fields, so the form must have a field for each of them.
    for (const char* field : {"endpoint", "bucket", "region"})
        dialog.fields().value(field)->setText(settings.value(field));
    const cvn::ConnectionSecrets keys = vendor.keys();
    // The vendor's keys bring their own field names, so this loop fits whichever secrets the
    // chosen kind asks for.
    for (auto key = keys.begin(); key != keys.end(); ++key)
        dialog.fields().value(key.key())->setText(key.value());
}

// The setup of a first run: with onboarding not completed, the window shows its welcome.
WindowSetup first_start()
{
    WindowSetup setup = cvn::test::gated_setup();
    setup.onboarding_completed = false;
    return setup;
}

// Reads the preferences afresh from their file, so it tells what was really saved and not what the
// window holds in memory.
bool stored_completed(const TestWindow& window)
{
    return cvn::Preferences(window.preferences_path()).completed;
}

}  // namespace

// Welcome and settings are the same dialog class, reached through the window's location_dialogs().
// The window creates both and keeps them when they are hidden, so the tests check visibility,
// object identity and number separately.
class TestWayfoldLocationDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The property sits on the application object, which outlives each window. Qt Test calls this
    // after every test, failed ones included, and setting an invalid QVariant removes the
    // property, so no splash state reaches the next test.
    void cleanup() { qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, QVariant()); }

    void settings_opens_one_dialog_that_close_only_hides()
    {
        TestWindow window;
        QVERIFY(window->action_settings->isEnabled());
        QVERIFY(!window->location_dialogs().welcome_dialog());
        window->action_settings->trigger();
        // The second trigger comes while the dialog is open and must reuse it, hence the count of
        // 1 below.
        window->action_settings->trigger();
        QCOMPARE(settings_dialogs(*window).size(), 1);
        LocationsDialog* dialog = window->location_dialogs().locations_dialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Corvane Settings — Locations / Cloud Accounts"));
        // Discovery has not reported yet at this point, so the row still says "Checking…".
        QCOMPARE(rows(*dialog).first(), QStringLiteral("Local (/)  —  Checking…"));

        button(*dialog, "Close")->click();
        QVERIFY(!dialog->isVisible());
        // The same pointer after Close shows that the dialog was hidden and not deleted. Opening
        // it again brings back this object, and the count stays at 1.
        QCOMPARE(window->location_dialogs().locations_dialog(), dialog);
        window->action_settings->trigger();
        QVERIFY(dialog->isVisible());
        QCOMPARE(settings_dialogs(*window).size(), 1);
        QVERIFY(window.settle());
    }

    // Hidden, the dialog still follows what the window does.
    void a_hidden_dialog_follows_saves_discovery_and_the_theme()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("Plans");
        // Discovery stays open in this setup until the test calls finish() itself, which allows a
        // look at the dialog before and after.
        TestWindow window(first_start());
        window->complete_onboarding();
        window->show_locations();
        LocationsDialog* dialog = window->location_dialogs().locations_dialog();
        // From here on the dialog is hidden. Every change below must reach it in that state.
        button(*dialog, "Close")->click();
        const QString rescan_light = dialog->rescan->styleSheet();
        QVERIFY(rescan_light.contains("#c7e5fa"));
        // Rescan is disabled while a discovery is running.
        QVERIFY(!dialog->rescan->isEnabled());

        window->set_location(LEFT, window->locations().get("local"));
        // Pane paths have no leading slash, as they are relative to the root "/". mid(1) therefore
        // cuts it: "/x/Plans" becomes "x/Plans".
        window->pane(LEFT).state().path = folder.mid(1);
        window->pane(LEFT).widgets().save_location->click();
        QCOMPARE(list(*dialog, "SavedLocationList")->count(), 1);
        QCOMPARE(list(*dialog, "SavedLocationList")->item(0)->text(), QStringLiteral("Plans"));

        // Ends the discovery with the local location as the one found. That enables Rescan and
        // turns "Checking…" into "Available".
        window.discovery()->finish({window->locations().get("local")});
        QVERIFY(dialog->rescan->isEnabled());
        QCOMPARE(rows(*dialog).first(), QStringLiteral("Local (/)  —  Available"));

        window->btn_darkmode->setChecked(true);
        QVERIFY(dialog->rescan->styleSheet().contains("#245878"));
        // The theme colours go to the settings dialog; the welcome's first button keeps an empty
        // style sheet. The welcome still exists here, although onboarding was completed above.
        QVERIFY(window->location_dialogs().welcome_dialog()->findChildren<QPushButton*>().first()->styleSheet().isEmpty());
        // None of these updates may bring the hidden dialog back on screen.
        QVERIFY(!dialog->isVisible());
    }

    // A first run must hold its welcome back as long as the application property says that the
    // splash is up. The property is set before the window is built, so the window sees it from the
    // start.
    void the_welcome_waits_for_the_splash()
    {
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, true);
        TestWindow window(first_start());
        // Three intervals leave time for several rechecks, each of which must find the splash
        // still active and show nothing.
        QTest::qWait(3 * cvn::SPLASH_RECHECK_MS);
        QVERIFY(!window->location_dialogs().welcome_dialog());
        qApp->setProperty(cvn::SPLASH_ACTIVE_PROPERTY, false);
        // Within one recheck; its exact timing is run_after_splash's own test.
        QTRY_VERIFY_WITH_TIMEOUT(window->location_dialogs().welcome_dialog() && window->location_dialogs().welcome_dialog()->isVisible(),
                                 2 * cvn::SPLASH_RECHECK_MS);
        QCOMPARE(window->location_dialogs().welcome_dialog()->windowTitle(), QStringLiteral("Welcome to Corvane"));
        // Asking again while the welcome is open must not create a second one.
        window->show_onboarding();
        QCOMPARE(window->findChildren<LocationsDialog*>().size(), 1);
        // Being shown does not complete the welcome; that takes one of the ways out tested below.
        QVERIFY(!stored_completed(window));
    }

    // Three of the values are button texts and are clicked by that text. "Esc" and "close" are
    // handled apart by the test.
    void every_way_out_of_the_welcome_completes_it_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Start CVN") << "Start CVN";
        QTest::newRow("Cloud Locations") << "Cloud Locations";
        QTest::newRow("Skip") << "Skip";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("its close button") << "close";
    }

    void every_way_out_of_the_welcome_completes_it()
    {
        QFETCH(QString, way);
        TestWindow window(first_start());
        LocationsDialog* welcome = window->location_dialogs().welcome_dialog();
        QVERIFY(welcome && welcome->isVisible());
        if (way == QLatin1String("Esc"))
            QTest::keyClick(welcome, Qt::Key_Escape);
        else if (way == QLatin1String("close"))
            welcome->close();
        else
            button(*welcome, way)->click();

        QVERIFY(!welcome->isVisible());
        QVERIFY(window->preferences().completed);
        // Both copies are checked: the window's own preferences and the file that the next start
        // reads.
        QVERIFY(stored_completed(window));
        // One way out leads on to the settings dialog, "Cloud Locations". After the others no such
        // dialog has been created.
        QCOMPARE(bool(window->location_dialogs().locations_dialog()), way == QLatin1String("Cloud Locations"));
        if (window->location_dialogs().locations_dialog())
            QVERIFY(window->location_dialogs().locations_dialog()->isVisible());
        QVERIFY(window.prompts().records().isEmpty());
        // Done once: the same start never shows it again.
        window->show_onboarding();
        QVERIFY(!welcome->isVisible());
        // The hidden welcome is still a child of the window and is counted. That makes 1 dialog,
        // or 2 when "Cloud Locations" also opened the settings.
        QCOMPARE(window->findChildren<LocationsDialog*>().size(), way == QLatin1String("Cloud Locations") ? 2 : 1);
    }

    // Plays two starts in a row: the first cannot save that the welcome was completed, so the
    // second has to show it again.
    void a_welcome_that_could_not_be_stored_comes_again()
    {
        WindowSetup setup = first_start();
        // Starts as true, so the check after the block passes only if the first window really left
        // the file without the mark.
        bool stored = true;
        {
            TestWindow window(setup);
            window.refuse_preferences_saves(true);
            // The click still closes the welcome's business for this run; the failed save is
            // reported in the status line.
            button(*window->location_dialogs().welcome_dialog(), "Start CVN")->click();
            QCOMPARE(window->status_label->text(),
                     QStringLiteral("CVN could not save your welcome preference. Check folder permissions."));
            window.refuse_preferences_saves(false);
            // Saving is allowed again by now, but nothing has been saved since, so the file still
            // says not completed.
            stored = stored_completed(window);
        }
        QVERIFY(!stored);
        // Carries the value read from the file into the next start, so the second window depends
        // on what the first one stored.
        setup.onboarding_completed = stored;
        TestWindow next_start(setup);
        QVERIFY(next_start->location_dialogs().welcome_dialog());
    }

    // Settings → Configure Cloud → a verified connection, then each of the
    // dialog's connection buttons on it.
    void the_connection_buttons_end_to_end()
    {
        // The server plays the "b2" vendor, and its client options go into the setup so that the
        // window's connections reach it.
        cvn::test::VendorServer vendor("b2");
        WindowSetup setup;
        setup.connection_client_options = vendor.client_options();
        TestWindow window(setup);
        window->action_settings->trigger();
        LocationsDialog* dialog = window->location_dialogs().locations_dialog();

        dialog->configure_cloud_button->click();
        QCOMPARE(window->named_connections().connection_dialogs().size(), qsizetype(1));
        cvn::CloudConnectionDialog* connection = window->named_connections().connection_dialogs().first();
        QCOMPARE(connection->add()->text(), QStringLiteral("Add Cloud"));
        fill_from(*connection, vendor, "Work");
        // Verifying runs on after the call returns. The dialog leaves the list of open ones when
        // it has succeeded, so an empty list within 15 seconds is the signal to go on.
        connection->verify();
        QVERIFY(QTest::qWaitFor([&] { return window->named_connections().connection_dialogs().isEmpty(); }, 15000));
        // The store gives the connection its id. The location id used by lists and selectors is
        // derived from it, and the two are not interchangeable: entry() takes the first, findData
        // the second.
        const QString id = window->connection_store().entries()->first().id;
        const QString location_id = cvn::connection_location_id(id);
        QVERIFY(rows(*dialog).contains(QString::fromUtf8("Work · Live  —  Connected")));
        // The new connection must be offered in both panes, not just in the dialog.
        for (const cvn::PaneId pane : cvn::BOTH_PANES)
            QVERIFY(window->pane(pane).selector()->findData(location_id) >= 0);

        // The buttons act on the selected row, so the connection has to be selected first.
        select_row(*dialog, location_id);
        button(*dialog, "Edit cloud")->click();
        QCOMPARE(window->named_connections().connection_dialogs().size(), qsizetype(1));
        // Edit, Reconnect and Add use the same dialog class; the text of its main button tells
        // which one was opened.
        QCOMPARE(window->named_connections().connection_dialogs().first()->add()->text(), QStringLiteral("Save changes"));
        QCOMPARE(window->named_connections().connection_dialogs().first()->name()->text(), QStringLiteral("Work"));
        window->named_connections().connection_dialogs().first()->reject();
        // A rejected dialog leaves the list a little later. Without this wait, first() after the
        // next click could still return the old dialog.
        QVERIFY(QTest::qWaitFor([&] { return window->named_connections().connection_dialogs().isEmpty(); }, 5000));
        button(*dialog, "Reconnect cloud")->click();
        QCOMPARE(window->named_connections().connection_dialogs().first()->add()->text(), QStringLiteral("Reconnect"));
        window->named_connections().connection_dialogs().first()->reject();
        QVERIFY(QTest::qWaitFor([&] { return window->named_connections().connection_dialogs().isEmpty(); }, 5000));

        // Selected again by id, so the step does not rely on the selection having survived the
        // ones before.
        select_row(*dialog, location_id);
        button(*dialog, "Disconnect cloud")->click();
        QVERIFY(rows(*dialog).contains(QString::fromUtf8("Work · Disconnected  —  Disconnected")));
        // Disconnecting keeps the entry in the store and marks it, which is why the row remains
        // and can still be removed below.
        QVERIFY(window->connection_store().entry(id)->disconnected);

        select_row(*dialog, location_id);
        button(*dialog, "Remove cloud (keeps remote files)")->click();
        // Removing takes away the location, the dialog's row and the stored entry; all three are
        // checked, as each is kept in its own place.
        QVERIFY(!window->locations().contains(location_id));
        for (const QString& row : rows(*dialog))
            QVERIFY2(!row.startsWith("Work"), qPrintable(row));
        QVERIFY(window->connection_store().entries()->isEmpty());
        // The whole round raised no prompt: neither a failure box nor a question before the
        // removal.
        QVERIFY(window.prompts().records().isEmpty());
        QVERIFY(window.settle());
    }

    // Both buttons need to write the connection store. When that fails, each shows its own box and
    // the connection stays as it was, in the store as well as among the window's locations.
    void a_store_that_cannot_write_gives_both_failure_boxes()
    {
        cvn::test::VendorServer vendor("b2");
        WindowSetup setup;
        setup.connection_client_options = vendor.client_options();
        setup.connections = {{vendor.settings("Work"), vendor.keys()}};
        // The gate holds the listings back and is not released in this test, so no listing result
        // comes in between.
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        const QString id = window->connection_store().entries()->first().id;
        window->show_locations();
        LocationsDialog* dialog = window->location_dialogs().locations_dialog();
        // A folder where the table is renamed into place: every write fails.
        const QString table = window->connection_store().path();
        // The file must go first, because a folder cannot be made under the same name.
        QVERIFY(QFile::remove(table));
        // mkpath creates the table's path as a folder with another folder inside it. A file cannot
        // be renamed over a folder that is not empty.
        QVERIFY(QDir().mkpath(QDir(table).filePath("in-the-way")));

        select_row(*dialog, cvn::connection_location_id(id));
        button(*dialog, "Disconnect cloud")->click();
        QCOMPARE(last_box(window), QStringLiteral("Disconnect cloud | Could not save the disconnected state. Check "
                                                  "local profile permissions."));
        // Acts on the row selected above: the failed disconnect left the connection in the list,
        // so it is not selected again.
        button(*dialog, "Remove cloud (keeps remote files)")->click();
        QCOMPARE(last_box(window), QStringLiteral("Remove cloud connection | Could not remove the saved connection. "
                                                  "Check local profile permissions. Remote files are unchanged."));
        // Exactly one box for each failed click, so neither failure is reported twice.
        QCOMPARE(window.prompts().records().size(), 2);
        QVERIFY(window->locations().contains(cvn::connection_location_id(id)));
        // The flag must not be set in memory when it could not be saved, or the window would
        // differ from what the next start reads.
        QVERIFY(!window->connection_store().entry(id)->disconnected);
    }
};

// As Q_OBJECT is used inside a .cpp, the generated .moc file has to be included below.
CVN_TEST_MAIN(TestWayfoldLocationDialogs)
#include "tst_wayfold_location_dialogs.moc"
