/*
 * Turns a WindowSetup into a running Wayfold window. The constructor saves the preferences to a
 * fresh file, passes its path and the setup's hooks to the window as services, and then replaces
 * the window's prompts with scripted ones. Tests call settle() to let listings end before they
 * look at results. The free functions build an account and location ids to go with such setups.
 */
#include "support/test_window.h"

#include "cvn/location_ids.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QTest>

namespace cvn::test {
namespace {

// Every window gets a file of its own, so tests never see each other's state.
QString fresh_preferences_path()
{
    // The count runs for the whole process: the first window gets windows/1/preferences.json, the
    // second windows/2/preferences.json.
    static int windows = 0;
    const QString folder = QDir(sandbox_root()).filePath(QStringLiteral("windows/%1").arg(++windows));
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("preferences.json"));
}

}  // namespace

TestWindow::TestWindow(const WindowSetup& setup)
    : gate_(setup.gate), preferences_path_(fresh_preferences_path())
{
    // The window receives just the path, so the file has to be complete before the window is
    // built.
    Preferences preferences(preferences_path_);
    preferences.manual_locations = setup.manual_locations;
    preferences.offline_backup_root = setup.offline_backup_root;
    preferences.saved_locations = setup.saved_locations;
    preferences.hidden = setup.hidden;
    preferences.dark_mode = setup.dark_mode;
    if (!preferences.save())
        qFatal("cannot write the test preferences");

    WayfoldServices services;
    services.account = setup.account;
    services.preferences_path = preferences_path_;
    if (gate_)
        services.listing_provider = gate_->factory();
    services.launch_detached = setup.launch_detached;
    services.command_line = setup.command_line;
    services.stop_save_back = setup.stop_save_back;
    services.wait_discovery = setup.wait_discovery;
    window_ = std::make_unique<Wayfold>(std::move(services));
    auto prompts = std::make_unique<FakePrompts>();
    // The window takes ownership of the prompts; this plain pointer stays usable as long as the
    // window keeps them.
    prompts_ = prompts.get();
    window_->prompts = std::move(prompts);
}

TestWindow::~TestWindow()
{
    // A destructor's body runs before its members are destroyed, so the gate opens while the
    // window still exists.
    if (gate_)
        gate_->open();
}

bool TestWindow::settle(int timeout_ms) const
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!window_->list_workers.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        // Unlike a plain sleep, qWait() processes events, so results queued for this thread arrive
        // between two checks.
        QTest::qWait(10);
    }
    return true;
}

cloud::AccountSettings unreachable_account()
{
    // Port 0 lets the system choose. The number has to be read before close(), after which the
    // server no longer reports it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot find a free loopback port");
    const quint16 port = probe.serverPort();
    probe.close();
    cloud::AccountSettings account;
    account.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(port);
    account.key_id = QStringLiteral("key");
    account.app_key = QStringLiteral("secret");
    return account;
}

QString manual_id(const ManualLocation& entry)
{
    // The id comes from the root alone, so two entries with one root and different names share it.
    return manual_location_id(entry.root);
}

WindowSetup fixture_setup(const QString& root)
{
    WindowSetup setup;
    setup.manual_locations = {ManualLocation{QStringLiteral("Fixture"), root}};
    return setup;
}

QString fixture_id(const QString& root)
{
    return manual_location_id(root);
}

}  // namespace cvn::test
