// Where the per-user folders are, from the environment of the moment.
#include "cvn/platform/user_folders.h"

#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <QDir>

namespace {

// Checks the data, config, local app data and app data folders against environment variables set
// for the test. Each table row starts with a known HOME and none of the four overrides, then sets
// at most one of them, so the expected path depends on that variable and HOME alone. A separate
// slot covers two variables acting together.
const QString HOME = QStringLiteral("/home/someone");

}  // namespace

class TestUserFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folders_follow_the_environment_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("variable");  // the override under test; "unset" leaves it out
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data from XDG_DATA_HOME") << "data" << "XDG_DATA_HOME" << "/xdg/data" << "/xdg/data";
        QTest::newRow("data by default") << "data" << "unset" << "" << HOME + "/.local/share";
        // A relative value counts as not set, so the result cannot change with the working folder.
        QTest::newRow("data ignores a relative XDG_DATA_HOME") << "data" << "XDG_DATA_HOME" << "rel" << HOME + "/.local/share";
        // The trailing slash is dropped from the result.
        QTest::newRow("config from XDG_CONFIG_HOME") << "config" << "XDG_CONFIG_HOME" << "/xdg/conf/" << "/xdg/conf";
        QTest::newRow("config by default") << "config" << "unset" << "" << HOME + "/.config";
        QTest::newRow("local app data from LOCALAPPDATA") << "local app data" << "LOCALAPPDATA" << "/profile/local" << "/profile/local";
        // Here the variable exists but is empty, unlike in the next row where it is absent; both
        // must give the default.
        QTest::newRow("local app data with LOCALAPPDATA empty") << "local app data" << "LOCALAPPDATA" << "" << HOME + "/.local/share";
        QTest::newRow("local app data by default") << "local app data" << "unset" << "" << HOME + "/.local/share";
        QTest::newRow("app data from APPDATA") << "app data" << "APPDATA" << "/profile/roaming" << "/profile/roaming";
        QTest::newRow("app data by default") << "app data" << "unset" << "" << HOME + "/.config";
    }

    void folders_follow_the_environment()
    {
        QFETCH(QString, folder);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        cvn::test::ScopedEnvironment environment;
        environment.set("HOME", HOME);
        // Values inherited from the session would spoil the default rows. An inherited
        // XDG_DATA_HOME, for example, would also move the local app data folder.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "LOCALAPPDATA", "APPDATA"})
            environment.unset(name);
        if (variable != "unset")
            environment.set(variable.toLatin1().constData(), value);

        // The last branch takes any other word, so a mistyped folder name in the table would test
        // app_data_folder().
        QString actual;
        if (folder == "data")
            actual = cvn::platform::data_folder();
        else if (folder == "config")
            actual = cvn::platform::config_folder();
        else if (folder == "local app data")
            actual = cvn::platform::local_app_data_folder();
        else
            actual = cvn::platform::app_data_folder();
        QCOMPARE(actual, expected);
    }

    // Moves the data folder away from its default, so that the fallback is seen to follow
    // XDG_DATA_HOME and not a fixed path below HOME.
    void local_app_data_falls_back_to_the_data_folder_not_the_temporary_one()
    {
        cvn::test::ScopedEnvironment environment;
        environment.unset("LOCALAPPDATA");
        environment.set("XDG_DATA_HOME", "/xdg/data");
        QCOMPARE(cvn::platform::local_app_data_folder(), QStringLiteral("/xdg/data"));
    }
};

CVN_TEST_MAIN(TestUserFolders)
#include "tst_user_folders.moc"
