// The Auto Launch switch over fake autostart backends and the real one of a
// program that is not installed.
#include "window/auto_launch_switch.h"

#include "cvn/platform/windows_startup.h"
#include "support/fakes/fake_auto_launch.h"
#include "support/fixtures/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

using namespace cvn;
using cvn::test::FakeAutoLaunch;

namespace {

// The tooltip the fixture puts on the switch beforehand. The data rows expect it back on both
// widgets whenever the backend can be used and read.
const QString LAYOUT_TOOLTIP = QStringLiteral("Open Corvane automatically when you log in");

// One call of the warning callback. The switch state is copied at the moment of the call, which
// lets a test prove that the switch had already gone back before the user was told.
struct Warning {
    QString title;
    QString text;
    bool switch_checked;
};

// The switch and its caption as the window's top row holds them.
struct SwitchFixture {
    // The tooltips must be in place before the AutoLaunchSwitch is built. The caption gets a
    // different text from the switch on purpose, so a caption that merely kept its own tooltip
    // fails the comparison with the expected one.
    explicit SwitchFixture(std::unique_ptr<platform::AutoLaunchBackend> backend)
    {
        toggle.setToolTip(LAYOUT_TOOLTIP);
        caption.setToolTip("(caption tooltip of the layout)");
        auto_launch = std::make_unique<AutoLaunchSwitch>(
            &toggle, &caption, std::move(backend), [this](const QString& title, const QString& text) {
                warnings.append({title, text, toggle.isChecked()});
            });
    }
    // The widgets and the list are declared before auto_launch, so they are destroyed after it.
    // The object never outlives the widgets it points to or the list its callback appends to.
    QCheckBox toggle;
    QLabel caption;
    QList<Warning> warnings;
    std::unique_ptr<AutoLaunchSwitch> auto_launch;
};

// Builds the state that a fake backend shares with the test. The backend itself is moved into the
// switch, so this shared pointer is how a test arranges failures and reads back the writes.
std::shared_ptr<FakeAutoLaunch::State> fake_state(bool supported, bool registered, QString read_failure = {})
{
    auto state = std::make_shared<FakeAutoLaunch::State>();
    state->supported = supported;
    state->registered = registered;
    state->read_failure = std::move(read_failure);
    return state;
}

}  // namespace

class TestAutoLaunchSwitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows pair what the backend reports with what the two widgets must show. The "unreadable" row
    // is registered and yet expects an unchecked, disabled switch: a failed read must not pass for
    // a known state.
    void starts_from_the_backend_without_writing_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("read_failure");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("registered") << true << true << "" << true << true << LAYOUT_TOOLTIP;
        QTest::newRow("not registered") << true << false << "" << true << false << LAYOUT_TOOLTIP;
        QTest::newRow("unreadable") << true << true << "Permission denied" << false << false
                                    << "Cannot read autostart setting: Permission denied";
        QTest::newRow("unsupported") << false << false << "" << false << false
                                     << "Auto Launch opens Corvane when you log in.";
    }

    // Building the switch is the whole action here. Setting the initial check mark must not be
    // taken for a user's change, so the list of writes has to stay empty in all four rows.
    void starts_from_the_backend_without_writing()
    {
        QFETCH(bool, supported);
        QFETCH(bool, registered);
        QFETCH(QString, read_failure);
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(QString, tooltip);
        const auto state = fake_state(supported, registered, read_failure);
        SwitchFixture f(std::make_unique<FakeAutoLaunch>(state));
        QCOMPARE(f.toggle.isEnabled(), enabled);
        QCOMPARE(f.toggle.isChecked(), checked);
        QCOMPARE(f.toggle.toolTip(), tooltip);
        QCOMPARE(f.caption.toolTip(), tooltip);
        QVERIFY(state->writes.isEmpty());
        QVERIFY(f.warnings.isEmpty());
    }

    // Both directions are tried, since the state to go back to is the one from before the click,
    // not a fixed "off".
    void a_failed_write_reverts_quietly_then_warns_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("turning on") << false;
        QTest::newRow("turning off") << true;
    }

    // With registered false, the click asks the backend for true, the write fails, and the switch
    // must read false again. With registered true, the same path asks for false and ends at true.
    void a_failed_write_reverts_quietly_then_warns()
    {
        QFETCH(bool, registered);
        const auto state = fake_state(true, registered);
        state->write_failure = "No space left on device";
        SwitchFixture f(std::make_unique<FakeAutoLaunch>(state));
        // Attached after the switch is built, so signals from setting the initial state are not
        // counted.
        QSignalSpy toggled(&f.toggle, &QCheckBox::toggled);
        f.toggle.click();
        QCOMPARE(state->writes, QList<bool>{!registered});
        QCOMPARE(f.toggle.isChecked(), registered);
        // Only the user's click was signalled, not the way back.
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(f.warnings.size(), 1);
        QCOMPARE(f.warnings[0].title, "Auto Launch");
        QCOMPARE(f.warnings[0].text, "Could not update autostart: No space left on device");
        // The state stored inside the callback equals the old one, which shows that the revert
        // came before the warning.
        QCOMPARE(f.warnings[0].switch_checked, registered);
    }

    // The counterpart of the failing case: one write of the new value, the shared state updated,
    // and no warning.
    void a_successful_write_keeps_the_new_state()
    {
        const auto state = fake_state(true, false);
        SwitchFixture f(std::make_unique<FakeAutoLaunch>(state));
        f.toggle.click();
        QCOMPARE(state->writes, QList<bool>{true});
        QVERIFY(state->registered);
        QVERIFY(f.toggle.isChecked());
        QVERIFY(f.warnings.isEmpty());
    }

    // Uses the real backend, so the outcome depends on where this executable runs from. It checks
    // the disabled switch first and then the backend directly, because the refusal must hold even
    // when the widget is bypassed.
    void a_program_that_is_not_installed_is_unsupported()
    {
        // This test program runs from the build tree, as a development run does.
        SwitchFixture f(std::make_unique<platform::WindowsStartup>());
        QVERIFY(!f.toggle.isEnabled());
        QCOMPARE(f.toggle.toolTip(), "Auto Launch opens Corvane when you log in.");
        // click() does nothing on a disabled button, so neither the check mark nor the warnings
        // may change.
        f.toggle.click();
        QVERIFY(!f.toggle.isChecked());
        QVERIFY(f.warnings.isEmpty());
        try {
            f.auto_launch->backend().set_enabled(true);
            QFAIL("an unsupported backend accepted a registration");
        } catch (const platform::AutoLaunchError& error) {
            QCOMPARE(QString::fromStdString(error.what()), "Start at login is available in the installed build.");
        }
        // The refused registration must leave nothing behind that reads as enabled.
        QVERIFY(!f.auto_launch->backend().enabled());
    }
};

CVN_TEST_MAIN(TestAutoLaunchSwitch)
#include "tst_auto_launch_switch.moc"
