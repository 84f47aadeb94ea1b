// The program started with the start-up profile flag and no profile: it ends
// before any window with the refusal on the terminal and in a box, which a
// virtual display lets this test see and answer.
#include "cvn/platform/startup_profile.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

constexpr int BOX_WAIT_MS = 60000;

// The visible windows titled exactly `title`, as the X server lists them.
QStringList windows_titled(const QString& title)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    search.waitForFinished();
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool run_xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    return xdotool.waitForFinished() && xdotool.exitCode() == 0;
}

}  // namespace

class TestStartupProfileStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_flagged_start_without_a_profile_stops_in_a_box()
    {
        if (!cvn::test::on_x_display()) {
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("a_flagged_start_without_a_profile_stops_in_a_box");
            QVERIFY2(run.ok, qPrintable(run.output));
            return;
        }
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("CVN_PREFERENCES_PATH", home.filePath("preferences.json"));
        // The toolkit's own process-lifetime allocations are no leak of ours.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        const QString profile = [&] {
            cvn::test::ScopedEnvironment scoped;
            scoped.set("HOME", home.path());
            return cvn::platform::profile_file(CVN_PROGRAM);
        }();
        QVERIFY(!QFileInfo::exists(profile));

        QProcess corvane;
        corvane.setProcessEnvironment(environment);
        corvane.start(CVN_PROGRAM, {"--startup-profile"});
        QVERIFY(corvane.waitForStarted());
        QStringList boxes;
        const QDeadlineTimer deadline(BOX_WAIT_MS);
        while (boxes.isEmpty() && corvane.state() == QProcess::Running && !deadline.hasExpired()) {
            QThread::msleep(100);
            boxes = windows_titled("Corvane");
        }
        QVERIFY2(boxes.size() == 1, qPrintable(corvane.readAllStandardError()));
        // The start waits for the user to read the box.
        QCOMPARE(corvane.state(), QProcess::Running);
        QVERIFY(run_xdotool({"windowfocus", "--sync", boxes.first()}));
        QVERIFY(run_xdotool({"key", "Return"}));
        QVERIFY(corvane.waitForFinished(BOX_WAIT_MS));
        QCOMPARE(corvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(corvane.exitCode(), 1);
        // The first line is ours; the toolkit may add its own below.
        const QString said = QString::fromLocal8Bit(corvane.readAllStandardError());
        QCOMPARE(said.section(u'\n', 0, 0), "Corvane: Cannot read the startup profile " + profile + ": No such file or directory");
        // Nothing of the window's start ran: it would have made the preferences.
        QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }
};

CVN_TEST_MAIN(TestStartupProfileStart)
#include "tst_startup_profile_start.moc"
