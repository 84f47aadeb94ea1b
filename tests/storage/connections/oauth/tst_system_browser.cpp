// The default browser opener against stand-in xdg-open programs: the address
// as one argument, failures reported at once, and a browser that keeps
// xdg-open running neither awaited nor killed.
#include "storage/connections/oauth/system_browser.h"

#include "storage/connections/connection_error.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <future>

namespace {

// An address with every character a shell or a splitter would act on.
const QString ADDRESS = "https://sign-in.example/authorize?client_id=a b&state='x\"$(touch pwned);y`z`|w\\";

// A stand-in "xdg-open" first on PATH running `body` (sh); the folder also
// receives what it writes.
class StandInOpener {
public:
    explicit StandInOpener(const QString& body)
    {
        QFile script(folder.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        script.write(("#!/bin/sh\ncd '" + folder.path() + "'\necho $$ > pid\n" + body + "\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("PATH", folder.path() + u':' + qEnvironmentVariable("PATH"));
    }
    QByteArray written(const QString& name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    pid_t pid() const { return pid_t(written("pid").trimmed().toInt()); }

    QTemporaryDir folder;
    cvn::test::ScopedEnvironment environment;
};

// The opener's failure text, "opened" when it did not throw.
QString opened(const QString& address = ADDRESS)
{
    try {
        cvn::open_in_system_browser(address);
        return QStringLiteral("opened");
    } catch (const cvn::ConnectionError& error) {
        return error.message();
    }
}

bool alive(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1").arg(pid)).exists();
}

}  // namespace

class TestSystemBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_address_is_one_argument_without_a_shell()
    {
        StandInOpener opener("printf '%s\\n' \"$#\" > count\nprintf '%s' \"$1\" > address");
        QCOMPARE(opened(), QStringLiteral("opened"));
        QCOMPARE(opener.written("count"), QByteArray("1\n"));
        QCOMPARE(QString::fromUtf8(opener.written("address")), ADDRESS);
        QVERIFY(!QFile::exists(opener.folder.filePath("pwned")));
    }

    void a_failing_or_missing_opener_fails_at_once_data()
    {
        QTest::addColumn<QString>("body");  // empty: no xdg-open on PATH at all
        QTest::newRow("no handler found") << "exit 3";
        QTest::newRow("handler failed") << "exit 4";
        QTest::newRow("killed") << "kill -9 $$";
        QTest::newRow("missing") << "";
    }

    void a_failing_or_missing_opener_fails_at_once()
    {
        QFETCH(QString, body);
        StandInOpener opener(body);
        if (body.isEmpty())
            opener.environment.set("PATH", opener.folder.filePath("nothing-here"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(opened(), QString::fromLatin1(cvn::BROWSER_UNAVAILABLE));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // Some browsers keep xdg-open until they close: the sign-in goes on after
    // the grace, the browser keeps running, and xdg-open is reaped when it ends.
    void an_opener_still_running_counts_as_opened()
    {
        StandInOpener opener("sleep 5");
        QElapsedTimer clock;
        clock.start();
        // From a worker thread, as a sign-in runs.
        auto opening = std::async(std::launch::async, [] { return opened(); });
        while (opening.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            QCoreApplication::processEvents();
        QCOMPARE(opening.get(), QStringLiteral("opened"));
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 2900 && waited < 4500, qPrintable(QString::number(waited)));
        const pid_t pid = opener.pid();
        QVERIFY(pid > 0);
        QVERIFY(alive(pid));
        // A zombie would keep its /proc entry until the program ends.
        QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 8000);
    }
};

CVN_TEST_MAIN(TestSystemBrowser)
#include "tst_system_browser.moc"
