// The Locations dialog against a fake host: both forms, the rows it draws from
// the host's state, each button's check, call and failure box, the colours of
// the settings buttons, and the welcome form's ways of finishing.
#include "cvn/errors.h"
#include "cvn/location_ids.h"
#include "support/fakes/fake_locations_host.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/locations/locations_dialog.h"
#include "window/locations/settings_button_colours.h"
#include "window/look/window_style.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

using cvn::Location;
using cvn::LocationsDialog;
using cvn::test::FakeLocationsHost;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;

namespace {

const QString MUSIC_ROOT = QStringLiteral("/home/u/Music");
// Built by the same function that names user-added folders elsewhere. It needs MUSIC_ROOT, which
// is initialised first because it stands above it in this file.
const QString MUSIC_ID = cvn::manual_location_id(MUSIC_ROOT);
// The part after the colon is the connection's own name: the buttons take the full id from the
// row, and the cloud calls to the host expect just "work".
const QString WORK_ID = QStringLiteral("connection:work");
const QString DROPBOX_ID = cvn::filesystem_location_id(QStringLiteral("/mnt/dropbox"));
const cvn::SavedEntry SAVED_PLANS{QStringLiteral("local"), QStringLiteral("/home/u/Work/Plans")};

// A host holding one location of each kind the dialog tells apart, a hidden
// connection, an unavailable discovered folder and one saved folder.
struct Fixture {
    cvn::test::TempTree tree;
    FakeLocationsHost host{tree.path(QStringLiteral("preferences.json"))};

    // The order of these calls is the order of the rows, and tests count on it: row 2 is Music,
    // and a location added later becomes row 5.
    Fixture()
    {
        host.add_location(Location("local", "Local Drive", "local", "/"), "Available");
        host.add_location(Location("cloud", "Cloud Drive", "cloud", "Yarrow58"), "Not configured");
        host.add_location(Location(MUSIC_ID, "Music (local/mounted)", "local", MUSIC_ROOT, "Mounted/synced",
                                   "User-added local or network folder"),
                          "Configured (checked when opened)");
        host.add_location(Location(DROPBOX_ID, "Dropbox", "local", "/mnt/dropbox", "Dropbox",
                                   "Existing default folder (fallback)"),
                          "Unavailable");
        host.add_location(Location(WORK_ID, "Work · Live", "cloud", "work", "S3-compatible", "Named cloud connection"),
                          "Connected");
        // The set of unavailable ids is kept apart from the status text given to add_location, so
        // a test that wants an unavailable folder has to set both.
        host.unavailable = {DROPBOX_ID};
        host.prefs.hidden = {WORK_ID};
        // The entry and its displayed option are two separate lists on the fake. A test can
        // therefore clear the entry and still have a row for it in the dialog.
        host.prefs.saved_locations = {SAVED_PLANS};
        host.saved_options = {{cvn::saved_id(SAVED_PLANS), QStringLiteral("Plans"),
                               QStringLiteral("/home/u/Work/Plans\nLocal or mounted folder")}};
    }

    // The dialog has no parent, so the caller owns it. It must go before the fixture, whose host
    // it refers to; declaring it after the fixture sees to that.
    std::unique_ptr<LocationsDialog> dialog(bool welcome = false)
    {
        return std::make_unique<LocationsDialog>(host, welcome, nullptr);
    }
};

QListWidget* location_list(const LocationsDialog& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("LocationList"));
}

// Gives null on the welcome form, which has no such list; both_forms relies on that.
QListWidget* saved_list(const LocationsDialog& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("SavedLocationList"));
}

// A missing label gives a text such as "(no SyncFolderLine)", so the comparison fails with a clear
// message instead of crashing on a null pointer.
QString label_text(const LocationsDialog& dialog, const QString& name)
{
    const auto* label = dialog.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("(no %1)").arg(name);
}

QStringList row_texts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// The order is that of the dialog's child objects and not of their places on screen, so a
// comparison with a fixed list also fails when the buttons are created in another order.
QStringList button_texts(const LocationsDialog& dialog)
{
    QStringList texts;
    for (const QPushButton* each : dialog.findChildren<QPushButton*>())
        texts.append(each->text());
    return texts;
}

// Matches the whole text. A wrong text ends the run at once, because qFatal does not return, so
// callers can use the pointer without a check.
QPushButton* find_button(const LocationsDialog& dialog, const QString& text)
{
    for (QPushButton* each : dialog.findChildren<QPushButton*>()) {
        if (each->text() == text)
            return each;
    }
    qFatal("no button %s", qPrintable(text));
}

// Finds the row by the id stored under Qt::UserRole, not by its text. An id that no row has, such
// as the empty one in the data tables, leaves the selection as it was.
void select(QListWidget* list, const QString& id)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == id)
            list->setCurrentRow(row);
    }
}

// Every box as "kind | title | text".
QStringList boxes(const FakeLocationsHost& host)
{
    // Goes through the records in order, so a test can compare the full sequence of boxes, for
    // instance a path box, then a name box, then a warning.
    QStringList shown;
    for (const PromptRecord& record : host.fake_prompts.records()) {
        const char* kind = record.kind == PromptRecord::Kind::Information ? "information"
                           : record.kind == PromptRecord::Kind::Warning   ? "warning"
                           : record.kind == PromptRecord::Kind::Text      ? "text"
                                                                          : "other";
        shown.append(QStringLiteral("%1 | %2 | %3").arg(QLatin1String(kind), record.title, record.text));
    }
    return shown;
}

// The colour a button is painted with, away from its text and border.
QColor painted_colour(QPushButton* button)
{
    // grab paints the widget even if its dialog was not shown, so most colour checks need no
    // window on screen.
    const QImage image = button->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

}  // namespace

// Every test works on a fake host that logs its calls and a fake for the boxes. A click is thus
// judged by three things: what the host was asked, what the user was told, and what the dialog
// shows afterwards.
class TestLocationsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void both_forms_data()
    {
        QTest::addColumn<bool>("welcome");
        QTest::addColumn<QString>("window_title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("buttons");
        // The welcome form offers three ways to go on and none of the settings buttons; the next
        // row lists all fifteen of those.
        QTest::newRow("welcome") << true << "Welcome to Corvane"
                                 << "1.0.0 · Your files, ready in CVN. You can start immediately."
                                 << QStringList{"Start CVN", "Cloud Locations", "Skip"};
        QTest::newRow("settings")
            << false << "Corvane Settings — Locations / Cloud Accounts"
            << "Halvorn lists live remote contents. OneDrive, Google Drive, Dropbox and iCloud locations are local "
               "sync folders; their cloud-only files are not listed here."
            << QStringList{"Remove selected saved location (keeps files)",
                           "Rescan",
                           "Show in left",
                           "Show in right",
                           "Hide / Re-enable",
                           "Close",
                           "Add local / network folder",
                           "Remove selected folder",
                           "Choose Halvorn offline backup",
                           "Remove location / backup (keeps files)",
                           "Configure Cloud",
                           "Reconnect cloud",
                           "Disconnect cloud",
                           "Edit cloud",
                           "Remove cloud (keeps remote files)"};
    }

    void both_forms()
    {
        QFETCH(bool, welcome);
        QFETCH(QString, window_title);
        QFETCH(QString, description);
        QFETCH(QStringList, buttons);
        Fixture fixture;
        const auto dialog = fixture.dialog(welcome);
        QCOMPARE(dialog->windowTitle(), window_title);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->size(), QSize(680, 530));
        QCOMPARE(label_text(*dialog, "LocationsDescription"), description);
        QCOMPARE(button_texts(*dialog), buttons);
        QCOMPARE(location_list(*dialog)->count(), 5);
        // Both sides are truth values: the part must exist on the settings form and be absent on
        // the welcome form. The same pattern checks the backup line and the public button pointers
        // below, which are null on the welcome form.
        QCOMPARE(saved_list(*dialog) != nullptr, !welcome);
        QCOMPARE(dialog->findChild<QLabel*>("OfflineBackupLine") != nullptr, !welcome);
        QCOMPARE(dialog->rescan != nullptr, !welcome);
        QCOMPARE(dialog->hide_button != nullptr, !welcome);
        QCOMPARE(dialog->configure_cloud_button != nullptr, !welcome);
        // Building either form may read from the host but must not ask it to do anything.
        QVERIFY(fixture.host.calls.isEmpty());
    }

    void rows_show_name_status_and_three_line_tool_tips()
    {
        Fixture fixture;
        const auto dialog = fixture.dialog();
        const QListWidget* list = location_list(*dialog);
        // The two built-in locations are shown under other names than they are registered with:
        // "Local Drive" appears as "Local (/)" and "Cloud Drive" as "Halvorn". A hidden location
        // keeps its row and gets "· Hidden" after its status.
        QCOMPARE(row_texts(list), (QStringList{"Local (/)  —  Available", "Halvorn  —  Not configured",
                                               "Music (local/mounted)  —  Configured (checked when opened)",
                                               "Dropbox  —  Unavailable", "Work · Live  —  Connected · Hidden"}));
        QStringList tips;
        for (int row = 0; row < list->count(); ++row)
            tips.append(list->item(row)->toolTip());
        // The lines are the root, the kind and the origin. A location registered without an origin
        // gets "builtin". For Music the kind "Mounted/synced" is not shown and the origin's text
        // stands in both lines, while a cloud location has its kind shown as "Halvorn (remote
        // API)" whatever it was registered with.
        QCOMPARE(tips, (QStringList{"/\nLocal drive\nbuiltin", "Yarrow58\nHalvorn (remote API)\nbuiltin",
                                    MUSIC_ROOT + "\nUser-added local or network folder\nUser-added local or network folder",
                                    "/mnt/dropbox\nDropbox\nExisting default folder (fallback)",
                                    "work\nHalvorn (remote API)\nNamed cloud connection"}));
        // The id travels with the row, because the text carries a status and a name and could not
        // identify the location.
        QCOMPARE(list->item(2)->data(Qt::UserRole).toString(), MUSIC_ID);
        QCOMPARE(row_texts(saved_list(*dialog)), QStringList{"Plans"});
        QCOMPARE(saved_list(*dialog)->item(0)->toolTip(), "/home/u/Work/Plans\nLocal or mounted folder");
    }

    void names_that_look_like_markup_are_shown_as_typed()
    {
        Fixture fixture;
        fixture.host.add_location(Location("manual:b", "<b>x</b>", "local", "/data/<i>y</i>"), "Available");
        fixture.host.prefs.offline_backup_root = "/data/<b>backup</b>";
        const auto dialog = fixture.dialog();
        // The fixture fills rows 0 to 4, so the location added here is row 5.
        const QListWidgetItem* row = location_list(*dialog)->item(5);
        QCOMPARE(row->text(), "<b>x</b>  —  Available");
        // Qt shows a tool tip as rich text when it looks like markup, so the path has to be
        // escaped there. The row's own text is drawn as it is and must not be escaped, or the user
        // would see the entities.
        QVERIFY2(row->toolTip().contains("&lt;i&gt;y&lt;/i&gt;"), qPrintable(row->toolTip()));
        const auto* backup = dialog->findChild<QLabel*>("OfflineBackupLine");
        // A label guesses its format by default; with plain text set, the tags in the path stay
        // visible as typed.
        QCOMPARE(backup->textFormat(), Qt::PlainText);
        QVERIFY(backup->text().contains("/data/<b>backup</b>"));
    }

    void a_refresh_keeps_the_selected_rows()
    {
        Fixture fixture;
        const auto dialog = fixture.dialog();
        // A fresh dialog has no row selected, which is reported as no value and not as an empty
        // id.
        QCOMPARE(dialog->selected_id(), std::nullopt);
        select(location_list(*dialog), WORK_ID);
        saved_list(*dialog)->setCurrentRow(0);
        // Two changes at once: a new row, and a connection that is no longer hidden. The selected
        // row therefore has a different text after the refresh and can be found again only by its
        // id.
        fixture.host.add_location(Location("manual:new", "New (local/mounted)", "local", "/new"), "Available");
        fixture.host.prefs.hidden.clear();
        dialog->update_locations();
        QCOMPARE(location_list(*dialog)->count(), 6);
        QCOMPARE(dialog->selected_id(), WORK_ID);
        QCOMPARE(location_list(*dialog)->currentItem()->text(), "Work · Live  —  Connected");
        QCOMPARE(saved_list(*dialog)->currentRow(), 0);
    }

    void status_sync_line_and_rescan_follow_discovery_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("providers");    // of registered local folders
        QTest::addColumn<QStringList>("unavailable");  // among those providers
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sync");
        const QString done = "Location check complete.";
        // While the check runs the sync line stays empty, even with Dropbox registered, since the
        // result is not yet complete.
        QTest::newRow("while discovery runs")
            << true << QStringList{"Dropbox"} << QStringList{} << "Checking cloud locations… You can start now." << "";
        // The missing services are named in the dialog's own fixed order, with those found left
        // out.
        QTest::newRow("only Dropbox") << false << QStringList{"Dropbox"} << QStringList{} << done
                                      << "Local sync folders not detected: OneDrive, Google Drive, iCloud Drive";
        // OneDrive is registered but unavailable, so it counts as not detected and the line is the
        // same as with Dropbox alone.
        QTest::newRow("an unavailable one is missing")
            << false << QStringList{"Dropbox", "OneDrive"} << QStringList{"OneDrive"} << done
            << "Local sync folders not detected: OneDrive, Google Drive, iCloud Drive";
        // The folders are registered in a mixed order, which must make no difference once all four
        // are there.
        QTest::newRow("all four") << false << QStringList{"iCloud Drive", "Dropbox", "Google Drive", "OneDrive"}
                                  << QStringList{} << done
                                  << "Known local sync folders detected. Remote access still requires a direct "
                                     "account connection.";
    }

    void status_sync_line_and_rescan_follow_discovery()
    {
        QFETCH(bool, running);
        QFETCH(QStringList, providers);
        QFETCH(QStringList, unavailable);
        QFETCH(QString, status);
        QFETCH(QString, sync);
        // A bare host instead of the fixture, because the fixture brings a Dropbox folder of its
        // own that would affect the sync line.
        cvn::test::TempTree tree;
        FakeLocationsHost host(tree.path("p.json"));
        for (const QString& provider : providers) {
            // Id and root come from the provider's name: "Dropbox" gives the folder /sync/Dropbox.
            const QString id = cvn::filesystem_location_id("/sync/" + provider);
            host.add_location(Location(id, provider, "local", "/sync/" + provider, provider), "Available");
            if (unavailable.contains(provider))
                host.unavailable.insert(id);
        }
        // The dialog is built while discovery runs and the flag is set to the row's value
        // afterwards. In the rows where it has ended, the texts and the enabled button must
        // therefore come from update_locations and not from the constructor.
        host.discovery_running = true;
        LocationsDialog dialog(host, false, nullptr);
        host.discovery_running = running;
        dialog.update_locations();
        QCOMPARE(label_text(dialog, "LocationStatusLine"), status);
        QCOMPARE(label_text(dialog, "SyncFolderLine"), sync);
        // Rescan is disabled during a run, so a second one cannot be started from here until the
        // first has ended.
        QCOMPARE(dialog.rescan->isEnabled(), !running);
    }

    void backup_line_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("text");
        QTest::newRow("not configured")
            << "" << "Halvorn offline backup: not configured. Choose the local folder that mirrors the Halvorn user root.";
        QTest::newRow("configured") << "/data/mirror"
                                    << "Halvorn offline backup root: /data/mirror\nThis is a local copy and may be incomplete.";
    }

    void backup_line()
    {
        QFETCH(QString, root);
        QFETCH(QString, text);
        Fixture fixture;
        // Set before the dialog is built, so this checks the text as the constructor draws it.
        fixture.host.prefs.offline_backup_root = root;
        const auto dialog = fixture.dialog();
        QCOMPARE(label_text(*dialog, "OfflineBackupLine"), text);
    }

    void each_button_checks_then_calls_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selected");  // empty: no row selected
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");
        const QStringList none;
        // The show and hide buttons do nothing at all without a selection, whereas the remove and
        // cloud buttons below explain in a box what to select.
        QTest::newRow("show in left, nothing selected") << "Show in left" << "" << none << none;
        QTest::newRow("show in left") << "Show in left" << WORK_ID << QStringList{"switch_location left " + WORK_ID} << none;
        QTest::newRow("show in right") << "Show in right" << "local" << QStringList{"switch_location right local"} << none;
        QTest::newRow("hide, nothing selected") << "Hide / Re-enable" << "" << none << none;
        QTest::newRow("hide") << "Hide / Re-enable" << DROPBOX_ID << QStringList{"toggle_location_hidden " + DROPBOX_ID} << none;
        QTest::newRow("rescan") << "Rescan" << "" << QStringList{"rescan_locations"} << none;
        QTest::newRow("offline backup") << "Choose Halvorn offline backup" << "" << QStringList{"choose_offline_backup"} << none;
        // A connection is selected on purpose: the button starts a new one regardless, and editing
        // is left to "Edit cloud".
        QTest::newRow("configure a new connection") << "Configure Cloud" << WORK_ID << QStringList{"configure_cloud (new)"} << none;
        // The local drive is selected but is not user-added, so the text is the same as with no
        // selection and the host is not asked.
        QTest::newRow("remove folder, not user-added")
            << "Remove selected folder" << "local" << none
            << QStringList{"information | Remove location | Select a user-added local or network folder."};
        QTest::newRow("remove folder, nothing selected")
            << "Remove selected folder" << "" << none
            << QStringList{"information | Remove location | Select a user-added local or network folder."};
        QTest::newRow("remove folder") << "Remove selected folder" << MUSIC_ID
                                       << QStringList{"remove_manual_location " + MUSIC_ID} << none;
        QTest::newRow("remove entry, nothing selected")
            << "Remove location / backup (keeps files)" << "" << none
            << QStringList{"information | Remove location | Select a location or offline backup from the upper list first."};
        // The dialog asks merely for some selection here, so even the built-in "cloud" is passed
        // on; whether it can be removed is the host's decision.
        QTest::newRow("remove entry") << "Remove location / backup (keeps files)" << "cloud"
                                      << QStringList{"remove_location_entry cloud"} << none;
        // The built-in "cloud" row is a cloud location but not a named connection, so it is
        // refused like a local folder.
        QTest::newRow("reconnect, not a connection")
            << "Reconnect cloud" << "cloud" << none
            << QStringList{"information | Cloud connection | Select a named Live cloud connection first."};
        // The id "connection:work" is cut down to "work" for the call. Reconnect and edit use the
        // same host operation and differ in the reconnect flag.
        QTest::newRow("reconnect") << "Reconnect cloud" << WORK_ID << QStringList{"configure_cloud work reconnect"} << none;
        QTest::newRow("edit, nothing selected")
            << "Edit cloud" << "" << none
            << QStringList{"information | Cloud connection | Select a named Live cloud connection first."};
        QTest::newRow("edit") << "Edit cloud" << WORK_ID << QStringList{"configure_cloud work"} << none;
        QTest::newRow("remove connection, not a connection")
            << "Remove cloud (keeps remote files)" << MUSIC_ID << none
            << QStringList{"information | Remove cloud connection | Select a named Live cloud connection first."};
        QTest::newRow("remove connection") << "Remove cloud (keeps remote files)" << WORK_ID
                                           << QStringList{"remove_cloud_connection work"} << none;
        QTest::newRow("disconnect, nothing selected")
            << "Disconnect cloud" << "" << none
            << QStringList{"information | Disconnect cloud | Select a named cloud connection first."};
        QTest::newRow("disconnect") << "Disconnect cloud" << WORK_ID << QStringList{"disconnect_cloud_connection work"} << none;
        // WORK_ID is selected in the upper list, which does not count: this button looks at the
        // list of saved locations.
        QTest::newRow("remove saved, none selected")
            << "Remove selected saved location (keeps files)" << WORK_ID << none
            << QStringList{"information | Remove saved location | Select a saved location first."};
    }

    void each_button_checks_then_calls()
    {
        QFETCH(QString, button);
        QFETCH(QString, selected);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);
        Fixture fixture;
        const auto dialog = fixture.dialog();
        select(location_list(*dialog), selected);
        // Confirms the starting point, since select() silently ignores an unknown id and the row
        // would then test the case of no selection.
        QCOMPARE(dialog->selected_id().value_or(QString()), selected);
        // click() runs the whole action before it returns, so the host's log and the boxes can be
        // read straight away.
        find_button(*dialog, button)->click();
        QCOMPARE(fixture.host.calls, calls);
        QCOMPARE(boxes(fixture.host), shown);
    }

    void failures_open_a_warning_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("with_text");  // false: an error that is no std::exception
        QTest::addColumn<QString>("warning");
        const QString fault = "Profile folder is read-only";
        // These two cloud operations answer with a fixed text and leave out the error's own words;
        // most of the other rows expect those words after the title.
        QTest::newRow("remove connection: fixed text")
            << "Remove cloud (keeps remote files)" << WORK_ID << "remove_cloud_connection" << true
            << "Remove cloud connection | Could not remove the saved connection. Check local profile permissions. "
               "Remote files are unchanged.";
        QTest::newRow("disconnect: fixed text")
            << "Disconnect cloud" << WORK_ID << "disconnect_cloud_connection" << true
            << "Disconnect cloud | Could not save the disconnected state. Check local profile permissions.";
        QTest::newRow("remove folder") << "Remove selected folder" << MUSIC_ID << "remove_manual_location" << true
                                       << "Cannot remove location | " + fault;
        // The two remove buttons share one title, "Cannot remove location". The rows further down
        // have the button's own text as the title.
        QTest::newRow("remove entry") << "Remove location / backup (keeps files)" << "local" << "remove_location_entry"
                                      << true << "Cannot remove location | " + fault;
        QTest::newRow("show in left") << "Show in left" << "local" << "switch_location" << true << "Show in left | " + fault;
        QTest::newRow("show in right") << "Show in right" << "local" << "switch_location" << true
                                       << "Show in right | " + fault;
        QTest::newRow("hide") << "Hide / Re-enable" << "local" << "toggle_location_hidden" << true
                              << "Hide / Re-enable | " + fault;
        QTest::newRow("rescan") << "Rescan" << "" << "rescan_locations" << true << "Rescan | " + fault;
        // With an error that carries no text the user still gets a box, with a general sentence.
        QTest::newRow("rescan, no text") << "Rescan" << "" << "rescan_locations" << false
                                         << "Rescan | The action could not be completed.";
        QTest::newRow("backup") << "Choose Halvorn offline backup" << "" << "choose_offline_backup" << true
                                << "Choose Halvorn offline backup | " + fault;
        QTest::newRow("configure") << "Configure Cloud" << "" << "configure_cloud" << true << "Configure Cloud | " + fault;
        QTest::newRow("edit") << "Edit cloud" << WORK_ID << "configure_cloud" << true << "Edit cloud | " + fault;
        QTest::newRow("reconnect") << "Reconnect cloud" << WORK_ID << "configure_cloud" << true
                                   << "Reconnect cloud | " + fault;
    }

    void failures_open_a_warning()
    {
        QFETCH(QString, button);
        QFETCH(QString, selected);
        QFETCH(QString, operation);
        QFETCH(bool, with_text);
        QFETCH(QString, warning);
        Fixture fixture;
        const auto dialog = fixture.dialog();
        select(location_list(*dialog), selected);
        // Makes the named operation throw when the dialog calls it. The call is still logged, so
        // the test can tell a failed call from one that was not made.
        fixture.host.fail(operation, [with_text] {
            if (with_text)
                throw std::runtime_error("Profile folder is read-only");
            // An int is no std::exception, so a handler for that type alone would let it through.
            // An exception must not leave a slot, because Qt does not support throwing through its
            // signal and slot calls.
            throw 42;
        });
        find_button(*dialog, button)->click();
        QCOMPARE(fixture.host.calls.size(), 1);
        // Compares just the start, because the log line goes on with the arguments, as in
        // "remove_cloud_connection work".
        QVERIFY(fixture.host.calls.first().startsWith(operation));
        QCOMPARE(boxes(fixture.host), QStringList{"warning | " + warning});
        // A failure leaves all five rows in the list.
        QCOMPARE(location_list(*dialog)->count(), 5);
    }

    void adding_a_folder_data()
    {
        QTest::addColumn<QList<PromptReply>>("replies");
        QTest::addColumn<QString>("refusal");  // the host's, empty for none
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");
        const QString path_box = "text | Add local / network folder | Full local path or mounted network share (/mnt/share):";
        const QString name_box = "text | Name this location | Display name:";
        QTest::newRow("path cancelled") << QList<PromptReply>{PromptReply::cancel()} << "" << QStringList{}
                                        << QStringList{path_box};
        // A path of blanks ends the action like a cancel: no name box, no call and no warning.
        QTest::newRow("blank path") << QList<PromptReply>{PromptReply::text("   ")} << "" << QStringList{}
                                    << QStringList{path_box};
        QTest::newRow("name cancelled") << QList<PromptReply>{PromptReply::text("~/Music"), PromptReply::cancel()} << ""
                                        << QStringList{} << QStringList{path_box, name_box};
        // The dialog does not check the name itself. It passes the empty one on and shows the
        // host's refusal, so the rule for names is kept in one place.
        QTest::newRow("empty name goes to the host")
            << QList<PromptReply>{PromptReply::text("~/Music"), PromptReply::text("")}
            << "Enter a name under 128 characters" << QStringList{"add_manual_location ~/Music | "}
            << QStringList{path_box, name_box, "warning | Cannot add location | Enter a name under 128 characters"};
        // The blanks around the name reach the host as typed; trimming is not the dialog's work.
        QTest::newRow("added") << QList<PromptReply>{PromptReply::text("/data/Fotos"), PromptReply::text("  Fotos ")}
                               << "" << QStringList{"add_manual_location /data/Fotos |   Fotos "}
                               << QStringList{path_box, name_box};
    }

    void adding_a_folder()
    {
        QFETCH(QList<PromptReply>, replies);
        QFETCH(QString, refusal);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);
        Fixture fixture;
        const auto dialog = fixture.dialog();
        // Gives the dialog a selection to keep, so the last check can tell an unchanged selection
        // from one moved to the new folder.
        select(location_list(*dialog), "local");
        // The replies are used up in the order of the boxes: the first answers the path box, the
        // second the name box.
        for (const PromptReply& reply : replies)
            fixture.host.fake_prompts.script(reply);
        if (!refusal.isEmpty())
            fixture.host.fail("add_manual_location", [refusal] { throw cvn::ValueError(refusal); });
        find_button(*dialog, "Add local / network folder")->click();
        QCOMPARE(fixture.host.calls, calls);
        QCOMPARE(boxes(fixture.host), shown);
        QVERIFY2(fixture.host.fake_prompts.problems().isEmpty(), qPrintable(fixture.host.fake_prompts.problems().join('\n')));
        // True when the host was called and did not refuse. In the empty-name row there is a call
        // but also a refusal, so it is false and the list keeps its 5 rows with "local" selected.
        // In the "added" row it is true: 6 rows, with the new folder selected.
        const bool added = !calls.isEmpty() && refusal.isEmpty();
        QCOMPARE(location_list(*dialog)->count(), added ? 6 : 5);
        QCOMPARE(dialog->selected_id(), added ? cvn::manual_location_id("/data/Fotos") : QStringLiteral("local"));
    }

    void removing_a_saved_folder_data()
    {
        QTest::addColumn<bool>("entry_gone");  // removed meanwhile, still listed
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");
        const QString call = "remove_saved_location " + cvn::saved_id(SAVED_PLANS);
        // Success is confirmed in a box which says that the files were not deleted, because
        // "removed" could be read that way.
        QTest::newRow("removed") << false << "" << QStringList{call}
                                 << QStringList{"information | Remove saved location | The folder has been removed from "
                                                "Saved locations:\n\n/home/u/Work/Plans\n\nThe folder and its files "
                                                "were not deleted."};
        // The dialog looks the entry up again at the click and finds it missing, so it warns
        // without calling the host.
        QTest::newRow("entry gone meanwhile")
            << true << "" << QStringList{} << QStringList{"warning | Remove saved location | Select a saved location to remove."};
        QTest::newRow("save failed")
            << false << "Could not remove the saved location. Check folder permissions." << QStringList{call}
            << QStringList{"warning | Remove saved location | Could not remove the saved location. Check folder permissions."};
    }

    void removing_a_saved_folder()
    {
        QFETCH(bool, entry_gone);
        QFETCH(QString, failure);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);
        Fixture fixture;
        const auto dialog = fixture.dialog();
        // The row is selected before the entry is cleared below. The dialog is not refreshed in
        // between, so it still lists a folder that the preferences no longer hold.
        saved_list(*dialog)->setCurrentRow(0);
        if (entry_gone)
            fixture.host.prefs.saved_locations.clear();
        if (!failure.isEmpty())
            fixture.host.fail("remove_saved_location", [failure] { throw cvn::ValueError(failure); });
        find_button(*dialog, "Remove selected saved location (keeps files)")->click();
        QCOMPARE(fixture.host.calls, calls);
        QCOMPARE(boxes(fixture.host), shown);
    }

    void button_colours_by_group_mode_and_state_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("state");  // normal, disabled, pressed or hover
        QTest::addColumn<QString>("colour");
        // A group has one colour for each theme and state, and the rows take samples: all three
        // coloured groups and the neutral Close appear in both themes, with disabled, pressed and
        // hovered spread among them.
        QTest::newRow("rescan dark") << "Rescan" << "locations" << true << "normal" << "#245878";
        QTest::newRow("rescan light") << "Rescan" << "locations" << false << "normal" << "#c7e5fa";
        QTest::newRow("rescan disabled dark") << "Rescan" << "locations" << true << "disabled" << "#343e48";
        QTest::newRow("rescan disabled light") << "Rescan" << "locations" << false << "disabled" << "#edf0f3";
        QTest::newRow("show in left pressed dark") << "Show in left" << "locations" << true << "pressed" << "#19435e";
        QTest::newRow("close is neutral dark") << "Close" << "neutral" << true << "normal" << "#4e5864";
        QTest::newRow("close is neutral light") << "Close" << "neutral" << false << "normal" << "#e1e6ec";
        QTest::newRow("close hovered light") << "Close" << "neutral" << false << "hover" << "#d2dae3";
        QTest::newRow("add folder dark") << "Add local / network folder" << "folders" << true << "normal" << "#75501e";
        QTest::newRow("remove entry light") << "Remove location / backup (keeps files)" << "folders" << false
                                            << "normal" << "#f8dfaa";
        QTest::newRow("remove saved hovered dark") << "Remove selected saved location (keeps files)" << "folders"
                                                   << true << "hover" << "#865d25";
        QTest::newRow("configure light") << "Configure Cloud" << "cloud" << false << "normal" << "#e6cff5";
        QTest::newRow("edit pressed light") << "Edit cloud" << "cloud" << false << "pressed" << "#cda2e3";
        QTest::newRow("remove cloud dark") << "Remove cloud (keeps remote files)" << "cloud" << true << "normal"
                                           << "#624479";
    }

    void button_colours_by_group_mode_and_state()
    {
        QFETCH(QString, button);
        QFETCH(QString, group);
        QFETCH(bool, dark);
        QFETCH(QString, state);
        QFETCH(QString, colour);
        Fixture fixture;
        // Built in the other theme, then switched: the switch restyles every button.
        fixture.host.dark = !dark;
        // Discovery is what disables Rescan, so the "disabled" state comes about as in real use
        // and applies to that button alone.
        fixture.host.discovery_running = state == "disabled";
        const auto dialog = fixture.dialog();
        QPushButton* shown = find_button(*dialog, button);
        // The style depends on this property, so a button put into the wrong group is reported
        // here and not as a puzzling colour.
        QCOMPARE(shown->property(cvn::SETTINGS_BUTTON_GROUP_PROPERTY).toString(), group);
        // The colour in the other theme, for the last check. In the row "rescan dark" the button
        // starts as #c7e5fa, the light colour, and must end as #245878.
        const QColor before = painted_colour(shown);
        fixture.host.dark = dark;
        dialog->refresh_button_colours();
        // setDown gives the pressed look without a click, so the button's action does not run.
        if (state == "pressed")
            shown->setDown(true);
        // Hover needs a window that is really on screen and a mouse over the button. The enter
        // event arrives through the event loop, so the test waits for it before it takes the
        // colour.
        if (state == "hover") {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            QTest::mouseMove(shown);
            QTRY_VERIFY(shown->underMouse());
        }
        QCOMPARE(painted_colour(shown).name(), colour);
        // Fails if the refresh left the old style in place, which a colour shared by both themes
        // would otherwise hide.
        QVERIFY(before.name() != colour);
    }

    void welcome_buttons_keep_the_default_look()
    {
        Fixture fixture;
        const auto dialog = fixture.dialog(true);
        // The welcome buttons carry neither a style sheet nor a group, so they take their look
        // from the window around them.
        for (const QPushButton* each : dialog->findChildren<QPushButton*>()) {
            QVERIFY2(each->styleSheet().isEmpty(), qPrintable(each->text()));
            QVERIFY(!each->property(cvn::SETTINGS_BUTTON_GROUP_PROPERTY).isValid());
        }
        fixture.host.dark = true;
        // A change of theme must leave them alone too and not bring in the settings colours.
        dialog->refresh_button_colours();
        for (const QPushButton* each : dialog->findChildren<QPushButton*>())
            QVERIFY(each->styleSheet().isEmpty());
    }

    void every_way_out_of_the_welcome_completes_once_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("result");
        const QStringList completed{"complete_onboarding"};
        QTest::newRow("Start CVN") << "Start CVN" << completed << int(QDialog::Accepted);
        // Onboarding is completed before the settings form is asked for, and the log fixes that
        // order.
        QTest::newRow("Cloud Locations") << "Cloud Locations" << QStringList{"complete_onboarding", "show_locations"}
                                         << int(QDialog::Accepted);
        QTest::newRow("Skip") << "Skip" << completed << int(QDialog::Rejected);
        // Esc and the window's close button end in the same result as Skip, so dismissing the
        // welcome also counts as having seen it.
        QTest::newRow("Esc") << "Esc" << completed << int(QDialog::Rejected);
        QTest::newRow("close button") << "close" << completed << int(QDialog::Rejected);
    }

    void every_way_out_of_the_welcome_completes_once()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, calls);
        QFETCH(int, result);
        Fixture fixture;
        const auto dialog = fixture.dialog(true);
        dialog->show();
        // The form has to be on screen, as Esc and the close button are handled by a visible
        // dialog.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        if (way == "Esc")
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else if (way == "close")
            dialog->close();
        else
            find_button(*dialog, way)->click();
        // The full list is compared, so a second "complete_onboarding" would fail. That could
        // easily happen, since QDialog's close handling itself calls reject() and one way out can
        // pass through two handlers.
        QCOMPARE(fixture.host.calls, calls);
        QCOMPARE(dialog->result(), result);
        QVERIFY(!dialog->isVisible());
        QVERIFY(boxes(fixture.host).isEmpty());
    }

    void the_settings_form_only_hides_on_close()
    {
        Fixture fixture;
        const auto dialog = fixture.dialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        find_button(*dialog, "Close")->click();
        QVERIFY(!dialog->isVisible());
        // In contrast to the welcome, closing this form reports nothing to the host.
        QVERIFY(fixture.host.calls.isEmpty());
        // The same object is shown again with its rows intact, as the window keeps one settings
        // form for its whole life.
        dialog->show();
        QCOMPARE(location_list(*dialog)->count(), 5);
    }

    void pictures_in_both_themes()
    {
        for (const bool dark : {false, true}) {
            Fixture fixture;
            fixture.host.dark = dark;
            fixture.host.prefs.offline_backup_root = "/home/u/Halvorn mirror";
            // Adds a second saved row, a cloud folder, so the pictures show both sorts. The dialog
            // draws the option as given, without an entry in the preferences.
            fixture.host.saved_options.append({"saved:cloud", "Halvorn: Home", "Halvorn: /\nLive cloud folder"});
            QWidget window;
            // The style sheet is set on the parent window and reaches the dialog as its child,
            // which is how the dialog gets the window's look.
            window.setStyleSheet(cvn::window_stylesheet(dark, "ocean"));
            // Declared after its parent window and so destroyed first. In the other order the
            // window would delete a dialog that lives on the stack.
            LocationsDialog dialog(fixture.host, false, &window);
            select(location_list(dialog), MUSIC_ID);
            const QString name = dark ? "locations_dialog_dark" : "locations_dialog_light";
            QVERIFY(!cvn::test::save_screenshot(dialog, name).isNull());
        }
        Fixture fixture;
        // The welcome is pictured while discovery runs, with the text that says the user can start
        // already.
        fixture.host.discovery_running = true;
        QWidget window;
        window.setStyleSheet(cvn::window_stylesheet(false, "ocean"));
        LocationsDialog welcome(fixture.host, true, &window);
        QVERIFY(!cvn::test::save_screenshot(welcome, "locations_welcome_light").isNull());
    }
};

CVN_TEST_MAIN(TestLocationsDialog)
#include "tst_locations_dialog.moc"
