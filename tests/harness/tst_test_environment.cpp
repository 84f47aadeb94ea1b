// The harness itself: no test may see the real user's files or accounts.
#include "support/test_main.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

// Checks that the test harness has moved the process into its sandbox before any test runs. The
// folder variables and Qt's own config path must lie under the sandbox root, and variables for
// accounts, proxies and certificates must be unset.
class TestEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folders_live_in_the_sandbox_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("home") << QByteArray("HOME");
        QTest::newRow("config") << QByteArray("XDG_CONFIG_HOME");
        QTest::newRow("data") << QByteArray("XDG_DATA_HOME");
        QTest::newRow("local app data") << QByteArray("LOCALAPPDATA");
        QTest::newRow("preferences") << QByteArray("CVN_PREFERENCES_PATH");
    }

    void folders_live_in_the_sandbox()
    {
        QFETCH(QByteArray, variable);
        const QString value = qEnvironmentVariable(variable.constData());
        // The added slash keeps out a neighbour whose name merely starts the same, such as
        // /tmp/box2 for /tmp/box. An unset variable reads as empty and fails too.
        QVERIFY2(value.startsWith(cvn::test::sandbox_root() + "/"), qPrintable(value));
    }

    void qt_standard_paths_follow_the_sandbox()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY2(config.startsWith(cvn::test::sandbox_root()), qPrintable(config));
    }

    void account_and_tls_variables_are_cleared()
    {
        // getenv() gives null only for an unset variable, so one that is set to an empty value
        // fails as well.
        for (const char* name : {"B2_ENDPOINT", "B2_KEY_ID", "B2_APP_KEY", "AWS_CA_BUNDLE",
                                 "CURL_CA_BUNDLE", "SSL_CERT_FILE", "http_proxy", "HTTPS_PROXY"})
            QVERIFY2(!std::getenv(name), name);
    }
};

CVN_TEST_MAIN(TestEnvironment)
#include "tst_test_environment.moc"
