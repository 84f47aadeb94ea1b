// The window's two Locations dialogs on their own, over a fake host: each is
// built once and kept, and a change of the locations reaches every one that
// exists, shown or hidden.
#include "window/locations/location_dialogs.h"

#include "support/fakes/fake_locations_host.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "window/locations/locations_dialog.h"

#include <QListWidget>
#include <QWidget>

using cvn::LocationDialogs;
using cvn::LocationsDialog;
using cvn::test::FakeLocationsHost;

namespace {

// The dialogs object refers to host and window, so it is declared after both and destroyed before
// them. The window, as parent, deletes a dialog that is left over, and the host is still there at
// that moment.
struct Fixture {
    Fixture()
    {
        host.add_location(cvn::Location("local", "Local Drive", "local", "/"), "Available");
        host.add_location(cvn::Location("cloud", "Cloud Drive", "cloud", "Yarrow58"), "Not configured");
    }
    // Reads the row count from the list widget itself, so it works on a hidden dialog too and
    // shows what was really drawn.
    int listed(const LocationsDialog& dialog) const
    {
        return dialog.findChild<QListWidget*>(QStringLiteral("LocationList"))->count();
    }

    cvn::test::TempTree tree;
    FakeLocationsHost host{tree.path(QStringLiteral("preferences.json"))};
    QWidget window;
    LocationDialogs dialogs{host, &window};
};

}  // namespace

class TestLocationDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_settings_form_is_built_once_and_refreshed_when_shown()
    {
        Fixture fixture;
        QVERIFY(fixture.dialogs.existing().isEmpty());
        fixture.dialogs.show_locations();
        LocationsDialog* settings = fixture.dialogs.locations_dialog();
        QVERIFY(settings);
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->parentWidget(), &fixture.window);
        const int before = fixture.listed(*settings);

        // The location is added while the form is hidden and nobody calls update_all, so the extra
        // row below can only come from showing the form again.
        settings->hide();
        fixture.host.add_location(cvn::Location("manual:music", "Music", "local", "/home/u/Music"), "Available");
        fixture.dialogs.show_locations();
        QCOMPARE(fixture.dialogs.locations_dialog(), settings);
        QVERIFY(settings->isVisible());
        QCOMPARE(fixture.listed(*settings), before + 1);
        QCOMPARE(fixture.dialogs.existing(), QList<LocationsDialog*>({settings}));
    }

    void the_welcome_opens_once_and_both_follow_every_change()
    {
        Fixture fixture;
        fixture.dialogs.show_welcome();
        LocationsDialog* welcome = fixture.dialogs.welcome_dialog();
        QVERIFY(welcome);
        QVERIFY(welcome->isVisible());
        // A second show_welcome after this must leave the form hidden: the welcome opens once,
        // even though the object is kept.
        welcome->hide();
        fixture.dialogs.show_welcome();
        QCOMPARE(fixture.dialogs.welcome_dialog(), welcome);
        QVERIFY(!welcome->isVisible());

        fixture.dialogs.show_locations();
        LocationsDialog* settings = fixture.dialogs.locations_dialog();
        QCOMPARE(fixture.dialogs.existing(), QList<LocationsDialog*>({welcome, settings}));
        settings->hide();
        const int before = fixture.listed(*settings);
        fixture.host.add_location(cvn::Location("manual:music", "Music", "local", "/home/u/Music"), "Available");
        // The host does not tell the dialogs of a change by itself; the row appears after
        // update_all, which reaches hidden forms as well.
        QCOMPARE(fixture.listed(*settings), before);
        fixture.dialogs.update_all();
        QCOMPARE(fixture.listed(*settings), before + 1);

        // A dialog deleted from outside must drop out of existing(), or update_all would work on a
        // dead pointer.
        delete welcome;
        QCOMPARE(fixture.dialogs.existing(), QList<LocationsDialog*>({settings}));
    }
};

CVN_TEST_MAIN(TestLocationDialogs)
#include "tst_location_dialogs.moc"
