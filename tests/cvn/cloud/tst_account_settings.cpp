// The built-in account's settings: the user name's default and when the
// account counts as configured.
#include "cvn/cloud/account_settings.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <optional>

using Value = std::optional<QString>;
// The account's settings are read from environment variables that each case sets, empties or
// removes. An optional string carries these three states from the data rows through set_or_unset
// to the process, and from_environment then reads them afresh. The last test takes the start-up
// path instead: read_cloud_configuration merges a .env file and account_settings hands out the
// stored result.
Q_DECLARE_METATYPE(Value)

namespace {

// No value removes the variable, while an empty string sets it to nothing. The two are kept apart
// because code that only asks whether a variable exists would treat them differently.
void set_or_unset(cvn::test::ScopedEnvironment& environment, const char* name, const Value& value)
{
    if (value)
        environment.set(name, *value);
    else
        environment.unset(name);
}

}  // namespace

class TestAccountSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void user_name_data()
    {
        QTest::addColumn<Value>("variable");
        QTest::addColumn<QString>("username");
        QTest::newRow("unset") << Value{} << "Yarrow58";
        // An empty variable must give the default name too, not an empty user name.
        QTest::newRow("set but empty") << Value{""} << "Yarrow58";
        QTest::newRow("set") << Value{"ada"} << "ada";
    }

    void user_name()
    {
        QFETCH(Value, variable);
        QFETCH(QString, username);
        cvn::test::ScopedEnvironment environment;
        set_or_unset(environment, "CLOUD_USERNAME", variable);
        QCOMPARE(cvn::cloud::AccountSettings::from_environment().username, username);
    }

    void configured_data()
    {
        QTest::addColumn<Value>("endpoint");
        QTest::addColumn<Value>("key_id");
        QTest::addColumn<Value>("app_key");
        QTest::addColumn<bool>("configured");
        const Value set_value{"x"};
        // One letter is enough for each value: being configured means that all three are
        // non-empty, not that the endpoint is a usable address.
        QTest::newRow("all three") << set_value << set_value << set_value << true;
        QTest::newRow("no endpoint") << Value{} << set_value << set_value << false;
        QTest::newRow("empty key id") << set_value << Value{""} << set_value << false;
        QTest::newRow("no secret key") << set_value << set_value << Value{} << false;
        QTest::newRow("nothing") << Value{} << Value{} << Value{} << false;
    }

    void configured()
    {
        QFETCH(Value, endpoint);
        QFETCH(Value, key_id);
        QFETCH(Value, app_key);
        QFETCH(bool, configured);
        cvn::test::ScopedEnvironment environment;
        set_or_unset(environment, "B2_ENDPOINT", endpoint);
        set_or_unset(environment, "B2_KEY_ID", key_id);
        set_or_unset(environment, "B2_APP_KEY", app_key);
        const auto settings = cvn::cloud::AccountSettings::from_environment();
        QCOMPARE(settings.configured(), configured);
        // The endpoint is kept as read even when the account as a whole is not configured. An
        // unset variable reads as an empty string.
        QCOMPARE(settings.endpoint, endpoint.value_or(QString()));
    }

    void start_up_reads_once_after_merging_dotenv()
    {
        QDir::setCurrent(cvn::test::sandbox_root());
        QFile file(cvn::test::sandbox_root() + "/.env");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("B2_ENDPOINT=http://127.0.0.1:9\nB2_KEY_ID=from-file\nB2_APP_KEY=secret\n");
        // Closing writes out the buffered text. Without it the merge could find an empty file.
        file.close();
        // The key id is set in both places and must keep the environment's value. The other two
        // are removed, so only the file can supply them.
        qputenv("B2_KEY_ID", "from-environment");
        qunsetenv("B2_ENDPOINT");
        qunsetenv("B2_APP_KEY");

        const auto merge = cvn::cloud::read_cloud_configuration();
        // Changed after the read on purpose: the endpoint checked below must still be the one from
        // the file.
        qputenv("B2_ENDPOINT", "http://changed.later");

        QCOMPARE(merge.file, file.fileName());
        const auto& settings = cvn::cloud::account_settings();
        QCOMPARE(settings.endpoint, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(settings.key_id, QStringLiteral("from-environment"));
        QVERIFY(settings.configured());
        // Equal addresses show that every caller shares one stored object, not a fresh copy per
        // call.
        QCOMPARE(&cvn::cloud::account_settings(), &settings);
    }
};

CVN_TEST_MAIN(TestAccountSettings)
#include "tst_account_settings.moc"
